#include "session/PermissionCard.h"

#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kDetailMaxHeight = 120;
} // namespace

PermissionCard::PermissionCard(const PermissionRequest& request, QWidget* parent)
    : QWidget(parent), m_request(request)
{
    setObjectName(QStringLiteral("PermissionCard"));
    auto* outer = new QVBoxLayout(this);
    // The card's own padding inside its 16 pt side margins and 8 pt above.
    outer->setContentsMargins(16 + 12, 8 + 12, 16 + 12, 12);
    outer->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* hand = new QLabel(this);
    hand->setObjectName(QStringLiteral("PermissionHand"));
    titleRow->addWidget(hand);
    auto* title = new QLabel(titleText(request.tool), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("PermissionTitle"));
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);
    m_title = title;

    if (!request.detail.isEmpty()) {
        m_detail = new QScrollArea(this);
        m_detail->setFrameShape(QFrame::NoFrame);
        m_detail->setAccessibleName(QStringLiteral("Details"));
        m_detail->setWidgetResizable(true);
        m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* detail = new QLabel(request.detail, m_detail);
        detail->setObjectName(QStringLiteral("PermissionDetail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_detail->setWidget(detail);
        m_detail->viewport()->setAutoFillBackground(false);
        detail->setAutoFillBackground(false);
        outer->addWidget(m_detail);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_deny = new QPushButton(QStringLiteral("Deny"), this);
    m_allow = new QPushButton(QStringLiteral("Allow"), this);
    m_allow->setDefault(false);
    for (QPushButton* b : {m_deny, m_allow}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(32);
        buttons->addWidget(b, 1);
    }
    outer->addLayout(buttons);
    connect(m_deny, &QPushButton::clicked, this, [this] { Q_EMIT answered(m_request.id, false); });
    connect(m_allow, &QPushButton::clicked, this, [this] { Q_EMIT answered(m_request.id, true); });
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &PermissionCard::applyTheme);
    applyTheme();
}

void PermissionCard::applyTheme()
{
    const bool pro = Theme::isPro();
    const QColor tint = pro ? Theme::systemBlue() : Color::phosphor();
    const QColor text = pro ? Theme::foreground() : Color::phosphor();
    const QColor secondary = Theme::mutedColor();
    if (auto* hand = findChild<QLabel*>(QStringLiteral("PermissionHand")))
        hand->setPixmap(Symbols::icon(QStringLiteral("hand.raised.fill"), text).pixmap(16, 16));
    auto* title = static_cast<QLabel*>(m_title);
    title->setFont(Theme::font(13, true));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, text);
    title->setPalette(tp);
    if (m_detail) {
        auto* detail = static_cast<QLabel*>(m_detail->widget());
        detail->setFont(Theme::font(12));
        QPalette dp = detail->palette();
        dp.setColor(QPalette::WindowText, secondary);
        detail->setPalette(dp);
        // Only as tall as the text, up to 120 pt; more scrolls inside the card.
        const int wanted = detail->heightForWidth(std::max(100, width() - 2 * (16 + 12)));
        m_detail->setFixedHeight(std::min(kDetailMaxHeight, std::max(detail->sizeHint().height(), wanted)));
        m_detail->setVerticalScrollBarPolicy(wanted > kDetailMaxHeight ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAlwaysOff);
    }
    for (QPushButton* b : {m_deny, m_allow})
        b->setFont(Theme::font(14, true));
    // The red and the blue keep their hues, as dark or light as reading them takes.
    QPalette deny = m_deny->palette();
    deny.setColor(QPalette::ButtonText, Theme::readable(QColor(255, 59, 48), Theme::current()));
    m_deny->setPalette(deny);
    // Allow is filled flat with the tint: the style's shaded bevel lightened it under white text.
    const QColor allowText = Theme::textOn(tint);
    m_allow->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                       "padding: 4px 12px; } QPushButton:pressed { background: %4; }")
            .arg(tint.name(), allowText.name(), QString::number(pro ? 6 : 0), tint.darker(115).name()));
    update();
}

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pro = Theme::isPro();
    const QRectF box = QRectF(rect()).adjusted(16.5, 8.5, -16.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, pro ? 12 : 0, pro ? 12 : 0);
    painter.fillPath(card, Theme::panelBackground());
    if (!pro) {
        painter.setPen(QPen(Color::phosphor(), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPath(card);
    }
}
