#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QString>

// The colours the settings window and its sources section share, so both sections read alike.
namespace SettingsLook {

// A colour as a style-sheet value, alpha included.
inline QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Second lines of rows: the secondary label colour (pro) or faded phosphor (dos).
inline QColor detailColor()
{
    return Theme::isPro() ? Theme::secondaryColor() : Theme::mutedColor();
}

} // namespace SettingsLook
