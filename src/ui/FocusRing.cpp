#include "ui/FocusRing.h"

#include "ui/Theme.h"
#include "ui/WatchedObject.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

FocusRing*& installed()
{
    static FocusRing* ring = nullptr;
    return ring;
}

} // namespace

bool FocusRing::takesTyping(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

namespace {

// The ring: a child of the control itself, over its whole rect, so that no neighbour or edge of
// the window clips it (a control as wide as its column would show no ring drawn outside it).
// Passes the mouse through and never takes the focus.
class RingFrame : public QWidget
{
public:
    explicit RingFrame(QWidget* target) : QWidget(target)
    {
        setObjectName(QStringLiteral("FocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        show();
    }

    QWidget* target() const { return parentWidget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            follow();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool pro = Theme::isPro();
        QPainterPath ring;
        const qreal radius = pro ? 4 : 0;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        painter.setPen(QPen(Theme::tint(), 2));
        painter.drawPath(ring);
    }

private:
    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }
};

} // namespace

FocusRing::FocusRing() : QObject(QCoreApplication::instance())
{
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] {
        if (m_frame)
            m_frame->update();
    });
}

void FocusRing::install()
{
    if (installed() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed() = new FocusRing;
    QCoreApplication::instance()->installEventFilter(installed());
}

QWidget* FocusRing::shownFrame()
{
    FocusRing* ring = installed();
    if (!ring || !ring->m_frame || ring->m_frame->isHidden())
        return nullptr;
    return ring->m_frame;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (isWidget(watched))
            focusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::FocusOut:
        // Focus leaving for a pop-up menu or another window comes back to the same control.
        if (isWidget(watched) && m_frame && m_frame->parentWidget() == watched) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                hide();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::focusIn(QWidget* widget, Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
        m_keyboard = false;
        break;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        break;
    default:
        m_keyboard = true;
        break;
    }
    // A field that takes typing shows the ring whatever moved the focus there.
    if (widget->isWindow() || (!m_keyboard && !takesTyping(widget))) {
        hide();
        return;
    }
    show(widget);
}

void FocusRing::show(QWidget* widget)
{
    if (m_frame && m_frame->parentWidget() == widget) {
        m_frame->show();
        m_frame->update();
        return;
    }
    hide();
    m_frame = new RingFrame(widget);
}

void FocusRing::hide()
{
    // Deleted rather than kept: it is a child of the control that had the focus.
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
    }
    m_frame = nullptr;
}
