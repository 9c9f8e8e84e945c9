/*
 * Draws the branch button by hand and sizes it from the label the model supplies. A click goes
 * straight to the model's loadStatus; the model's changed signal comes back through refresh, which
 * copies label and busy state into the button and starts or stops the repaint timer. sizeHint and
 * paintEvent measure with the same font and paddings, so the two have to change together.
 */
#include "session/BranchPill.h"

#include "platform/Scheduler.h"
#include "session/BranchMenuModel.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace std::chrono_literals;

namespace {

constexpr qreal kHPad = 6;
constexpr qreal kVPad = 2;
constexpr qreal kGap = 3;

QFont pillFont()
{
    return Theme::font(11, false);
}

} // namespace

BranchPill::BranchPill(BranchMenuModel& model, QWidget* parent) : QAbstractButton(parent), m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, &model, &BranchMenuModel::loadStatus);
    connect(&model, &BranchMenuModel::changed, this, &BranchPill::refresh);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] { update(); });
    refresh();
}

void BranchPill::refresh()
{
    setText(m_model.labelText());
    setAccessibleName(m_model.accessibleName());
    setEnabled(!m_model.isBusy());
    // The handle doubles as the running flag, 0 meaning no timer, so several changes during one
    // request start a single timer. A tick only repaints; paintEvent takes the angle from the
    // clock.
    if (m_model.isBusy() && !m_spin)
        m_spin = Scheduler::shared().every(50ms, this, [this] { update(); });
    else if (!m_model.isBusy() && m_spin) {
        Scheduler::shared().cancel(m_spin);
        m_spin = 0;
    }
    // The new label may be wider or narrower, so the layout has to ask sizeHint again.
    updateGeometry();
    update();
}

QSize BranchPill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    const qreal w =
        kHPad * 2 + metrics.horizontalAdvance(QStringLiteral("⎇")) + kGap + metrics.horizontalAdvance(text());
    return QSize(int(std::ceil(w)), int(std::ceil(metrics.height() + kVPad * 2)));
}

QSize BranchPill::minimumSizeHint() const
{
    // Room for the mark, an ellipsis and one letter: a layout may squeeze the pill this far, and
    // paintEvent then elides the name.
    const QFontMetricsF metrics(pillFont());
    return QSize(int(std::ceil(kHPad * 2 + metrics.horizontalAdvance(QStringLiteral("⎇…m")) + kGap)),
                 sizeHint().height());
}

void BranchPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide outline inside the widget instead of cutting it at the
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (Theme::isPro()) {
        QPainterPath shape;
        const qreal radius = std::min<qreal>(12, box.height() / 2);
        shape.addRoundedRect(box, radius, radius);
        QColor fill = Theme::foreground();
        fill.setAlphaF(0.1);
        painter.fillPath(shape, fill);
    } else {
        painter.setPen(QPen(Theme::secondaryColor(), 1));
        painter.drawRect(box);
    }
    const QColor colour = Theme::isPro() ? Theme::foreground() : Color::phosphor();
    const QFont font = pillFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    qreal x = kHPad;
    const qreal markW = metrics.horizontalAdvance(QStringLiteral("⎇"));
    if (m_model.isBusy()) {
        const qreal size = std::min(markW + 2, metrics.height() - 2);
        const QRectF spin(x, (height() - size) / 2, size, size);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
        // One turn a second: 250 ms into a second gives 90 degrees. drawArc counts sixteenths of a
        // degree counter-clockwise, so the negated start turns the arc clockwise, with a quarter
        // left open.
        const int start = int((Scheduler::shared().nowMs() % 1000) * 360 / 1000);
        painter.drawArc(spin, -start * 16, 270 * 16);
        painter.setPen(colour);
    } else {
        painter.drawText(QRectF(x, 0, markW, height()), Qt::AlignCenter, QStringLiteral("⎇"));
    }
    // The mark's width is used for the spinner too, so the name stays in place when a request
    // starts or ends.
    x += markW + kGap;
    const QString name = metrics.elidedText(text(), Qt::ElideMiddle, width() - x - kHPad);
    painter.drawText(QRectF(x, 0, width() - x - kHPad, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
}
