#include "session/VoiceStrips.h"

#include "panes/VoiceCall.h"
#include "panes/VoiceChat.h"
#include "platform/Scheduler.h"
#include "platform/Symbols.h"
#include "session/ChatVoiceModel.h"
#include "ui/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

// A strip's symbol, breathing while its feature is at work: its opacity follows the clock between
// 0.35 and 1 over 1.2 s, and the timer runs only while it pulses and shows.
class PulsingSymbol : public QLabel
{
public:
    explicit PulsingSymbol(QWidget* parent) : QLabel(parent), m_effect(new QGraphicsOpacityEffect(this))
    {
        m_effect->setOpacity(1);
        setGraphicsEffect(m_effect);
    }
    ~PulsingSymbol() override { Scheduler::shared().cancel(m_tick); }

    void setPulsing(bool pulsing)
    {
        m_pulsing = pulsing;
        restart();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        restart();
    }
    void hideEvent(QHideEvent* event) override
    {
        QLabel::hideEvent(event);
        restart();
    }

private:
    void restart()
    {
        Scheduler::shared().cancel(m_tick);
        m_tick = 0;
        m_effect->setOpacity(1);
        if (!m_pulsing || !isVisible())
            return;
        m_tick = Scheduler::shared().every(50ms, this, [this] {
            const double phase = double(Scheduler::shared().nowMs() % 1200) / 1200.0;
            m_effect->setOpacity(0.675 + 0.325 * std::cos(2 * std::numbers::pi * phase));
        });
    }

    QGraphicsOpacityEffect* m_effect;
    Scheduler::TimerId m_tick = 0;
    bool m_pulsing = false;
};

void paintStrip(QWidget* strip)
{
    QPainter painter(strip);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pro = Theme::isPro();
    const QRectF box = QRectF(strip->rect()).adjusted(16.5, 8.5, -16.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, pro ? 12 : 0, pro ? 12 : 0);
    painter.fillPath(shape, Theme::panelBackground());
    if (!pro) {
        painter.setPen(QPen(Theme::tint(), 1));
        painter.drawPath(shape);
    }
}

void tint(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

QColor dimmed()
{
    return Theme::mutedColor();
}

} // namespace

VoiceStrip::VoiceStrip(ChatVoiceModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("VoiceStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(26, 18, 26, 10);
    row->setSpacing(10);
    auto* symbol = new PulsingSymbol(this);
    symbol->setPixmap(Symbols::icon(QStringLiteral("text.cursor"), Theme::tint()).pixmap(20, 20));
    symbol->setPulsing(true);
    row->addWidget(symbol);
    m_status = new QLabel(ChatVoiceModel::voiceStatusText(), this);
    row->addWidget(m_status);
    row->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    row->addWidget(m_done);
    connect(m_done, &QPushButton::clicked, &model.voice(), &VoiceChat::stop);
    connect(&model, &ChatVoiceModel::changed, this, &VoiceStrip::refresh);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &VoiceStrip::refresh);
    refresh();
}

void VoiceStrip::refresh()
{
    m_status->setFont(Theme::font(12, true));
    m_done->setFont(Theme::font(13, true));
    tint(m_status, Theme::tint());
    setVisible(m_model.showsVoiceStrip());
    update();
}

void VoiceStrip::paintEvent(QPaintEvent*)
{
    paintStrip(this);
}

CallStrip::CallStrip(ChatVoiceModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("CallStrip"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(26, 18, 26, 10);
    row->setSpacing(10);
    m_symbol = new PulsingSymbol(this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    lines->addWidget(m_status);
    lines->addWidget(m_detail);
    row->addLayout(lines, 1);
    m_hangUp = new QToolButton(this);
    m_hangUp->setAutoRaise(true);
    m_hangUp->setAccessibleName(QStringLiteral("Hang up"));
    m_hangUp->setIcon(Symbols::icon(QStringLiteral("phone.down.fill"), Qt::white));
    m_hangUp->setIconSize(QSize(20, 20));
    m_hangUp->setFixedSize(36, 36);
    // A red circle behind the white symbol.
    QPalette p = m_hangUp->palette();
    p.setColor(QPalette::Button, Qt::red);
    m_hangUp->setPalette(p);
    m_hangUp->setAutoFillBackground(false);
    row->addWidget(m_hangUp, 0, Qt::AlignTop);
    connect(m_hangUp, &QToolButton::clicked, &model.call(), &VoiceCall::hangUp);
    connect(&model, &ChatVoiceModel::changed, this, &CallStrip::refresh);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &CallStrip::refresh);
    refresh();
}

QString CallStrip::statusText() const
{
    return m_status->text();
}

QString CallStrip::detailText() const
{
    return m_detail->isVisible() || !m_detail->text().isEmpty() ? m_detail->text() : QString();
}

void CallStrip::refresh()
{
    const VoiceCall& call = m_model.call();
    m_symbol->setPixmap(Symbols::icon(call.phase() == VoiceCall::Phase::asking
                                          ? QStringLiteral("ellipsis.bubble")
                                          : QStringLiteral("waveform"),
                                      Theme::tint())
                            .pixmap(20, 20));
    // Still while the call is being placed, breathing once it is on.
    static_cast<PulsingSymbol*>(m_symbol)->setPulsing(call.phase() != VoiceCall::Phase::connecting);
    m_status->setText(m_model.callStatusText());
    m_status->setFont(Theme::font(12, true));
    tint(m_status, Theme::tint());
    const ChatVoiceModel::Detail detail = m_model.callDetail();
    m_detail->setText(m_model.callDetailText());
    m_detail->setVisible(detail != ChatVoiceModel::Detail::none);
    m_detail->setFont(Theme::font(detail == ChatVoiceModel::Detail::caption ? 14 : 13));
    tint(m_detail, detail == ChatVoiceModel::Detail::caption ? Theme::tint() : dimmed());
    setVisible(m_model.showsCallStrip());
    update();
}

void CallStrip::paintEvent(QPaintEvent*)
{
    paintStrip(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(m_hangUp->geometry());
}
