#include "widget/WidgetStyle.h"

#include "core/Contrast.h"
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

namespace {

// The look's text colour at a role's strength, as the desktop's labels or the phosphor show it.
QColor roleShade(StyleRole role, const Look& look, float secondary, float faint)
{
    const QColor text =
        look.pro ? QGuiApplication::palette().color(QPalette::WindowText) : WidgetStyle::phosphor();
    switch (role) {
    case StyleRole::primary:
        return text;
    case StyleRole::secondary:
        return withAlpha(text, secondary);
    case StyleRole::faint:
        return withAlpha(text, faint);
    }
    return text;
}

// Secondary and tertiary label strengths (pro), the phosphor's quieter tones (default).
QColor plainRoleColor(StyleRole role, const Look& look)
{
    return look.pro ? roleShade(role, look, 0.55f, 0.26f) : roleShade(role, look, 0.65f, 0.4f);
}

} // namespace

QColor WidgetStyle::color(StyleRole role, const Look& look)
{
    const QColor plain = plainRoleColor(role, look);
    const QList<QColor> on{background(look)};
    return Contrast::shadedToReach(Contrast::fadedToReach(plain, plain.alphaF(), on, Contrast::kBody), on,
                                   Contrast::kBody);
}

QColor WidgetStyle::background(const Look& look)
{
    return look.pro ? QGuiApplication::palette().color(QPalette::Window) : QColor(Qt::black);
}

QColor WidgetStyle::textColor(const QColor& colour, const Look& look)
{
    return Contrast::shadedToReach(colour, {background(look)}, Contrast::kBody);
}

QColor WidgetStyle::lineColor(const Look& look)
{
    return plainRoleColor(StyleRole::faint, look);
}

QColor WidgetStyle::noticeFill()
{
    return QColor(28, 28, 30, 235);
}

QColor WidgetStyle::noticeText(const Look& look)
{
    return Contrast::textOn(Contrast::laidOn(noticeFill(), background(look)));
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
