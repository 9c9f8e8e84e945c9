/*
 * Draws the waiting card and keeps its wording and colours in step with PlanConfirmation and the
 * theme. The constructor builds the children once; restyle() then refreshes the text, fonts and
 * colours, and runs again on each waitingChanged. Cancel goes straight to stopWaiting(), and the
 * card does not show or hide itself here.
 */
#include "mission/PlanWaitCard.h"

#include "mission/PlanConfirmation.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

PlanWaitCard::PlanWaitCard(PlanConfirmation& plans, QWidget* parent) : QWidget(parent), m_plans(plans)
{
    setObjectName(QStringLiteral("PlanWaitCard"));
    // paintEvent fills only the rounded shape, so the corners outside it must stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* spinner = new BusySpinner(20, this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setFlat(true);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_plans.stopWaiting(); });
    connect(&m_plans, &PlanConfirmation::waitingChanged, this, &PlanWaitCard::restyle);
    // Has to come after the label and the button exist, since restyle() uses both; it also gives
    // the label its first text.
    restyle();
}

QString PlanWaitCard::text() const
{
    return m_text->text();
}

void PlanWaitCard::restyle()
{
    const bool pro = Theme::isPro();
    m_text->setText(m_plans.waitText());
    m_text->setFont(Theme::font(13));
    m_cancel->setFont(Theme::font(13, true));
    for (QWidget* w : {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_cancel)}) {
        // The label draws with WindowText and the button with ButtonText, so setting both roles
        // lets one loop serve the two.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, pro ? Theme::foreground() : Color::phosphor());
        p.setColor(QPalette::ButtonText, pro ? Theme::foreground() : Color::phosphor());
        w->setPalette(p);
    }
    // The spinner is not kept as a member, so it is looked up among the children.
    if (auto* spinner = findChild<BusySpinner*>())
        spinner->setColor(pro ? Theme::foreground() : Color::phosphor());
    // The two waiting texts differ in length, so the card is fitted again after each change.
    adjustSize();
    update();
}

void PlanWaitCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, Theme::isPro() ? Theme::panelBackground() : Color::phosphorPanel());
}
