#include "widget/WidgetStyle.h"

#include "widget/Look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace {

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont sized(QFont font, qreal size, QFont::Weight weight)
{
    // Design points are logical pixels, as on the desktop the layouts were drawn for.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

} // namespace

QColor WidgetStyle::phosphor()
{
    static const QColor green = QColor::fromRgbF(0.0f, 1.0f, 0.3f, 1.0f);
    return green;
}

QColor WidgetStyle::color(StyleRole role, const Look& look)
{
    if (look.pro) {
        // The desktop's label colours: text, and text at the strengths of secondary and tertiary
        // labels.
        const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
        switch (role) {
        case StyleRole::primary:
            return text;
        case StyleRole::secondary:
            return withAlpha(text, 0.55f);
        case StyleRole::faint:
            return withAlpha(text, 0.26f);
        }
    }
    switch (role) {
    case StyleRole::primary:
        return phosphor();
    case StyleRole::secondary:
        return withAlpha(phosphor(), 0.65f);
    case StyleRole::faint:
        return withAlpha(phosphor(), 0.4f);
    }
    return phosphor();
}

QColor WidgetStyle::background(const Look& look)
{
    return look.pro ? QGuiApplication::palette().color(QPalette::Window) : QColor(Qt::black);
}

QFont WidgetStyle::font(const Look& look, qreal size, QFont::Weight weight)
{
    if (look.pro)
        return systemFont(size, weight);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    return sized(mono, size, weight);
}

QFont WidgetStyle::systemFont(qreal size, QFont::Weight weight)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size, weight);
}

QColor WidgetStyle::systemRed()
{
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QColor WidgetStyle::systemYellow()
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f);
}

QColor WidgetStyle::systemGreen()
{
    return QColor::fromRgbF(0.204f, 0.78f, 0.349f);
}

QColor WidgetStyle::systemOrange()
{
    return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
}

QColor WidgetStyle::systemBlue()
{
    return QColor::fromRgbF(0.0f, 0.478f, 1.0f);
}
