/*
 * Paints a small card for one job and reports clicks through two callbacks. The job's state string
 * drives everything: "running" shows the spinner, "waiting" may show the button, "failed" switches
 * to warning colours. The job is stored first, then restyle sets up the child widgets and asks for
 * a repaint, in which paintEvent reads the same job and theme for the card behind them.
 */
#include "mission/JobToastView.h"

#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
// Width of the shadow margin in pixels. Layout margins and painting both use it, so content and
// card stay aligned when it changes.
constexpr int kShadow = 6;
}

JobToastView::JobToastView(std::function<void(const MissionJob&)> onUndo, std::function<void()> onDismiss,
                           QWidget* parent)
    : QWidget(parent), m_onUndo(std::move(onUndo)), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("JobToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    // Room around the card for its shadow.
    layout->setContentsMargins(14 + kShadow, 10 + kShadow, 14 + kShadow, 10 + kShadow);
    layout->setSpacing(12);
    m_spinner = new BusySpinner(14, this);
    m_line = new QLabel(this);
    // Plain text, so angle brackets in a job's line appear as written and are not taken for
    // markup.
    m_line->setTextFormat(Qt::PlainText);
    m_line->setWordWrap(true);
    m_undo = new QPushButton(this);
    m_undo->setFlat(true);
    m_undo->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_line, 1, Qt::AlignVCenter);
    layout->addWidget(m_undo, 0, Qt::AlignVCenter);
    // Passes the job held at the time of the click, not the one shown when the button was made.
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (m_onUndo)
            m_onUndo(m_job);
    });
    restyle();
}

void JobToastView::setJob(const MissionJob& job)
{
    m_job = job;
    restyle();
}

QString JobToastView::text() const
{
    return m_line->text();
}

bool JobToastView::spinning() const
{
    return !m_spinner->isHidden();
}

void JobToastView::restyle()
{
    const bool pro = Theme::isPro();
    const bool failed = m_job.state == QLatin1StringView("failed");
    m_spinner->setVisible(m_job.state == QLatin1StringView("running"));
    m_spinner->setColor(pro ? Theme::foreground() : Color::phosphor());
    m_line->setText(m_job.line());
    // The font is set before the height, which is measured from it: a line spacing of 15 gives 15
    // * 2 + 2 = 32 pixels.
    m_line->setFont(Theme::font(12));
    // Two lines at most.
    m_line->setMaximumHeight(QFontMetrics(m_line->font()).lineSpacing() * 2 + 2);
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText, failed ? Theme::warningText(Theme::current())
                                                  : (pro ? Theme::foreground() : Color::phosphor()));
    m_line->setPalette(palette);
    const bool undoable = m_job.state == QLatin1StringView("waiting") && m_job.undoable;
    m_undo->setVisible(undoable);
    m_undo->setText(m_job.billed ? QStringLiteral("CANCEL") : QStringLiteral("UNDO"));
    m_undo->setFont(Theme::font(12, true));
    QPalette button = m_undo->palette();
    button.setColor(QPalette::ButtonText, pro ? Theme::systemBlue() : Color::phosphor());
    m_undo->setPalette(button);
    update();
}

void JobToastView::paintEvent(QPaintEvent*)
{
    const bool pro = Theme::isPro();
    const bool failed = m_job.state == QLatin1StringView("failed");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = pro ? 12 : 0;
    // The half pixel puts the centre of the one-pixel outline in the middle of a pixel, so
    // straight edges stay sharp. A toast 200 wide gets a card from 6.5 to 193.5.
    const QRectF card = QRectF(rect()).adjusted(kShadow + 0.5, kShadow + 0.5, -kShadow - 0.5, -kShadow - 0.5);
    // A soft black shadow all round, fading out over its margin.
    p.setPen(Qt::NoPen);
    // Six filled shapes lie on top of each other, each with alpha int(0.3 * 255 / 6) = 12. The
    // outermost pixel is covered once and the one next to the card six times, which makes the
    // fade.
    for (int i = kShadow; i > 0; --i) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i, i, i), radius + i, radius + i);
        p.fillPath(ring, QColor(0, 0, 0, int(0.3 * 255 / kShadow)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    p.fillPath(shape, pro ? Theme::panelBackground() : Color::phosphorPanel());
    QColor outline = failed ? Color::warningOrange() : (pro ? Theme::systemBlue() : Color::phosphor());
    if (!failed)
        outline.setAlphaF(0.6);
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
}

// Dismisses on a left release inside the widget, shadow margin included; dragging out before
// letting go cancels it. The callback comes last, so nothing here touches the toast after it.
void JobToastView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onDismiss)
        m_onDismiss();
}
