#include "session/StripButton.h"

#include "session/ChatControlsModel.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

namespace {

QFont stripFont()
{
    QFont font = Theme::font(11, false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace

StripButton::StripButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &StripButton::openMenu);
}

void StripButton::setLabel(const QString& word, const QColor& colour, qreal cap)
{
    const QString upper = word.toUpper();
    // Measured as the rule says: the text-input type without spacing, plus 1 pt per letter gap.
    const qreal measured = QFontMetricsF(Theme::nsFont(11)).horizontalAdvance(upper);
    const qreal width = ChatControlsModel::labelWidth(measured, upper.size(), cap);
    const bool resized = width != m_width;
    m_word = word;
    m_colour = colour;
    m_width = width;
    setText(upper);
    if (resized)
        updateGeometry();
    update();
}

void StripButton::setMenu(QMenu* menu)
{
    m_menu = menu;
}

void StripButton::openMenu()
{
    if (m_menu)
        m_menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize StripButton::sizeHint() const
{
    return QSize(int(std::ceil(m_width)), int(std::ceil(QFontMetricsF(stripFont()).height())));
}

void StripButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = m_colour;
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.4);
    painter.setFont(stripFont());
    painter.setPen(colour);
    const QString shown = QFontMetricsF(stripFont()).elidedText(m_word.toUpper(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
