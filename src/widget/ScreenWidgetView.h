#pragma once

#include "widget/Look.h"
#include "widget/WidgetCanvas.h"
#include "widget/WidgetFamily.h"

#include <QRectF>

class QPainter;
struct ScreenEntry;

// The view of the screen and stack widgets: draws an entry's layout (ScreenWidgetLayout) in the
// content rectangle of its family, fitting the rows to the height left under the header.
class ScreenWidgetView
{
public:
    ScreenWidgetView(const ScreenEntry& entry, WidgetFamily family, const Look& look)
        : m_entry(entry), m_family(family), m_look(look)
    {}

    WidgetPaint paint(QPainter& painter, const QRectF& content) const;

private:
    const ScreenEntry& m_entry;
    WidgetFamily m_family;
    Look m_look;
};
