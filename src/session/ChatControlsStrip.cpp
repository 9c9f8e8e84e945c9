/*
 * Mirrors two models in a row of four buttons and sends presses back to them. A change of either
 * model or of the theme runs refresh(), which reads the models again, sets the buttons and
 * rebuilds both menus. The strip keeps no copy of the models' values except m_capsule, which
 * decides whether the background is measured and painted again. A press only calls a model; the
 * buttons show its effect once that model's changed signal has led back to refresh().
 */
#include "session/ChatControlsStrip.h"

#include "core/Session.h"
#include "platform/Symbols.h"
#include "session/ChatControlsModel.h"
#include "session/ModelMenuModel.h"
#include "session/StatusDot.h"
#include "session/StripButton.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// The strip's toggle: the stream's state dot, nothing else.
class DotButton : public QAbstractButton
{
public:
    explicit DotButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(StatusDot::kFrame), int(StatusDot::kFrame));
    }
    void setState(ConnectionState state)
    {
        // refresh() passes the state on at each change of the chat, so an equal one must not cost
        // a repaint.
        if (state == m_state)
            return;
        m_state = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        StatusDot::paint(painter, QPointF(0, 0), m_state);
    }

private:
    ConnectionState m_state = ConnectionState::disconnected;
};

QColor primary()
{
    return Theme::isPro() ? Theme::foreground() : Color::phosphor();
}

} // namespace

ChatControlsStrip::ChatControlsStrip(ChatControlsModel& controls, ModelMenuModel& models, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_models(models)
{
    setObjectName(QStringLiteral("ChatControlsStrip"));
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(16);
    // The stretch comes first, so spare width gathers on the left and the dot stays at the right
    // end.
    m_layout->addStretch(1);

    m_mode = new StripButton(this);
    m_effort = new StripButton(this);
    m_model = new StripButton(this);
    m_toggle = new DotButton(this);
    m_effortMenu = new QMenu(this);
    m_modelMenu = new QMenu(this);
    m_effort->setMenu(m_effortMenu);
    m_model->setMenu(m_modelMenu);
    m_layout->addWidget(m_mode);
    m_layout->addWidget(m_effort);
    m_layout->addWidget(m_model);
    m_layout->addWidget(m_toggle);

    connect(m_mode, &QAbstractButton::clicked, &controls, &ChatControlsModel::toggleApproval);
    connect(m_toggle, &QAbstractButton::clicked, &controls, &ChatControlsModel::toggle);
    connect(&controls, &ChatControlsModel::changed, this, &ChatControlsStrip::refresh);
    connect(&models, &ModelMenuModel::changed, this, &ChatControlsStrip::refresh);
    // Without the reset, a theme signal that leaves open, maxWidth and Theme::current() equal
    // would find m_capsule unchanged and skip the repaint.
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] {
        m_capsule.reset();
        refresh();
    });
    // The signals tell only of later changes, so the first labels, menus and widths are set here.
    refresh();
}

void ChatControlsStrip::refresh()
{
    const bool open = m_controls.isOpen();
    m_layout->setContentsMargins(open ? 12 : 9, 9, 9, 9);

    const bool isAuto = m_controls.approval() == ApprovalMode::auto_;
    m_mode->setLabel(isAuto ? QStringLiteral("Auto") : QStringLiteral("Ask"),
                     isAuto ? Theme::warningText(Theme::current()) : primary(), 72);
    m_mode->setAccessibleName(m_controls.modeAccessibleName());
    m_mode->setAccessibleDescription(m_controls.modeAccessibleHint());
    // Disabled while a mode is being set, so a second press cannot call toggleApproval() in the
    // meantime. The effort button follows the same rule.
    m_mode->setEnabled(!m_controls.isSettingMode());
    m_mode->setVisible(open);

    // An effort left to the default is named in the look's muted text.
    const QColor effortColour = m_controls.isEffortExplicit() ? primary() : Theme::mutedColor();
    m_effort->setLabel(ChatControlsModel::shortName(m_controls.currentEffort()), effortColour, 72);
    m_effort->setAccessibleName(m_controls.effortAccessibleName());
    m_effort->setEnabled(!m_controls.isSettingEffort());
    m_effort->setVisible(open && m_controls.showsEffort());
    rebuildEffortMenu();

    m_model->setLabel(m_models.labelText(), primary(), ModelMenuModel::labelCap(m_controls.barWidth()));
    m_model->setAccessibleName(m_models.accessibleName());
    m_model->setEnabled(m_models.isEnabled());
    m_model->setVisible(open);
    rebuildModelMenu();

    // The cast holds because the constructor puts nothing but a DotButton in m_toggle; the header
    // knows it only as a QAbstractButton, since the class is local to this file.
    auto* dot = static_cast<DotButton*>(m_toggle);
    dot->setState(m_controls.connectionState());
    m_toggle->setAccessibleName(m_controls.toggleAccessibleName());
    m_toggle->setAccessibleDescription(ChatControlsModel::stateText(m_controls.connectionState()));

    const std::optional<qreal> max = m_controls.maxWidth();
    // The fraction is cut off, so 320.7 gives 320. Without a maximum, QWIDGETSIZE_MAX lifts a
    // limit that an earlier refresh may have set.
    setMaximumWidth(max ? int(*max) : QWIDGETSIZE_MAX);
    // The strip is refreshed on every change of the chat (each message of a reply as it lands), and
    // its capsule and size hint change with few of them: drawn again and measured again only then.
    const Capsule capsule{open, max, Theme::current()};
    // An empty m_capsule equals no value, so the first refresh and the one after a theme change
    // always get past this.
    if (m_capsule == capsule)
        return;
    m_capsule = capsule;
    // sizeHint() depends on maxWidth, so the parent's layout has to be told to ask for it again.
    updateGeometry();
    update();
}

void ChatControlsStrip::rebuildEffortMenu()
{
    // An open menu keeps its items; it is built afresh the next time it opens.
    if (m_effortMenu->isVisible())
        return;
    // The menu owns its actions, so clear() deletes them along with their connections and
    // rebuilding does not pile them up.
    m_effortMenu->clear();
    const EffortLevel current = m_controls.currentEffort();
    for (EffortLevel level : allCases<EffortLevel>()) {
        QAction* action = m_effortMenu->addAction(ChatControlsModel::fullName(level));
        if (level == current)
            action->setIcon(Symbols::icon(QStringLiteral("checkmark")));
        // The level is captured by value because the loop variable is long gone when the item is
        // chosen.
        connect(action, &QAction::triggered, &m_controls, [this, level] { m_controls.setEffort(level); });
    }
}

void ChatControlsStrip::rebuildModelMenu()
{
    if (m_modelMenu->isVisible())
        return;
    m_modelMenu->clear();
    for (const QString& kind : {QStringLiteral("claude"), QStringLiteral("grok")}) {
        // The heading is added before the options are read, so a kind without options still shows
        // its name.
        m_modelMenu->addSection(kind == u"claude" ? QStringLiteral("Claude") : QStringLiteral("Grok"));
        for (const ModelOption& option : m_models.section(kind)) {
            QAction* action = m_modelMenu->addAction(option.label);
            if (m_models.isCurrent(option))
                action->setIcon(Symbols::icon(QStringLiteral("checkmark")));
            connect(action, &QAction::triggered, &m_models, [this, option] { m_models.switchModel(option); });
        }
    }
}

QSize ChatControlsStrip::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // Keeps the hint within the maximum that refresh() sets: a natural width of 410 with a maximum
    // of 320.7 becomes 320, while a narrower strip keeps its own width.
    if (const std::optional<qreal> max = m_controls.maxWidth())
        hint.setWidth(std::min(hint.width(), int(*max)));
    return hint;
}

void ChatControlsStrip::paintEvent(QPaintEvent*)
{
    // The capsule the strip stands in: a translucent panel with a faint light outline.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 reaches half a pixel to each side of its path, so the inset keeps the
    // outline inside the widget. A strip of 200 by 40 gets a box of 199 by 39 and a corner radius
    // of 19.5, which makes both ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = Theme::panelBackground();
    fill.setAlphaF(0.85);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(QColor(255, 255, 255, 41), 1));
    painter.drawPath(capsule);
}
