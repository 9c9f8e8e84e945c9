/*
 * Builds the small widgets that connector views are made of, each coloured through its own
 * palette. Colours are copied in when a widget is built, so an existing widget does not follow a
 * later theme change.
 */
#include "mission/ConnectorStyle.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace ConnectorStyle {

QColor dim()
{
    return Theme::mutedColor();
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // QLabel's default format guesses, and would render text that looks like HTML as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    // Inside a button a label would take the button's text role; it keeps its own colour.
    l->setForegroundRole(QPalette::WindowText);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    // Inside a disabled button the text fades, as the button does.
    QColor faded = colour;
    // Scales the colour's own alpha, so muted text fades further: 1.0 becomes 0.45, and 0.65 about
    // 0.29.
    faded.setAlphaF(colour.alphaF() * 0.45f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    p.setColor(QPalette::Disabled, QPalette::Text, faded);
    l->setPalette(p);
    return l;
}

QWidget* row(QWidget* parent, const char* objectName)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1StringView(objectName));
    // Without this a plain child widget does not paint its Window colour.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Theme::panelBackground());
    p.setColor(QPalette::WindowText, Theme::foreground());
    p.setColor(QPalette::ButtonText, Theme::foreground());
    w->setPalette(p);
    return w;
}

QLabel* dot(const QColor& colour, int diameter, QWidget* parent)
{
    auto* l = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    // The pixmap is sized in device pixels but painted in points: a dot of 8 at ratio 2 is 16 by
    // 16 pixels, and the ellipse is still drawn 8 wide.
    QPixmap pixmap(QSize(diameter, diameter) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined content, so the corners around the dot must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    painter.end();
    l->setPixmap(pixmap);
    l->setFixedSize(diameter, diameter);
    return l;
}

} // namespace ConnectorStyle
