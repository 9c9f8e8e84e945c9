#include "session/SessionDetailView.h"

#include "panes/PreviewPane.h"
#include "panes/PreviewPaneWidget.h"
#include "platform/Symbols.h"
#include "session/BranchMenuModel.h"
#include "session/ChatControlsModel.h"
#include "session/ChatControlsStrip.h"
#include "session/ChatHeaderModel.h"
#include "session/ChatRef.h"
#include "session/ChatTitleRow.h"
#include "session/ModelMenuModel.h"
#include "session/SessionAlerts.h"
#include "session/SessionDetailModel.h"
#include "ui/BlockText.h"
#include "ui/PageToolbar.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("Divider"));
    return line;
}

QToolButton* toolButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol, Theme::tint()));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

} // namespace

SessionDetailView::SessionDetailView(SessionDetailModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    if (!model->parent())
        model->setParent(this);
    setObjectName(QStringLiteral("SessionDetailView"));

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The preview split: the page preview over a divider, while it is open.
    m_preview = new QWidget(this);
    m_preview->setObjectName(QStringLiteral("PreviewSplit"));
    auto* split = new QVBoxLayout(m_preview);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(divider(m_preview));
    m_preview->hide();
    m_column->addWidget(m_preview);

    m_deskBar = new QWidget(this);
    m_deskBar->setObjectName(QStringLiteral("DeskBar"));
    auto* deskLayout = new QVBoxLayout(m_deskBar);
    deskLayout->setContentsMargins(0, 0, 0, 0);
    deskLayout->setSpacing(0);
    auto* deskRow = new QHBoxLayout;
    deskRow->setContentsMargins(16, 6, 16, 6);
    m_deskCaption = new BlockText(QString(), 11, m_deskBar);
    m_deskCaption->setColour(Color::warningOrange());
    deskRow->addWidget(m_deskCaption);
    deskRow->addStretch(1);
    deskLayout->addLayout(deskRow);
    deskLayout->addWidget(divider(m_deskBar));
    m_deskBar->setAccessibleName(QStringLiteral("At the desk"));
    m_column->addWidget(m_deskBar);

    m_transcript = new QWidget(this);
    m_transcript->setObjectName(QStringLiteral("Transcript"));
    m_column->addWidget(m_transcript, 1);
    m_column->addWidget(divider(this));

    buildToolbar();
    m_alerts = new SessionAlerts(*m_model, this);

    connect(m_model, &SessionDetailModel::changed, this, &SessionDetailView::refresh);
    connect(m_model, &SessionDetailModel::previewChanged, this, &SessionDetailView::refreshPreview);
    connect(&m_model->header(), &ChatHeaderModel::changed, this, &SessionDetailView::refresh);
    connect(&m_model->controls(), &ChatControlsModel::changed, this, &SessionDetailView::refreshToolbar);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &SessionDetailView::applyTheme);

    applyTheme();
    refresh();
    refreshPreview();
    m_alerts->showPending();
}

SessionDetailView::~SessionDetailView()
{
    m_model->disappeared();
    delete m_toolbar;
}

void SessionDetailView::buildToolbar()
{
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("SessionToolbar"));
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);

    m_titleRow = new ChatTitleRow(m_model->header(), m_model->branch(), m_toolbar);
    bar->addWidget(m_titleRow, 1);

    m_actions = toolButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Chat actions"), m_toolbar);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_actions);
    m_actions->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const bool hasCommand = m_model->resumeCommand().has_value();
        QAction* resume = menu->addAction(Symbols::icon(QStringLiteral("apple.terminal")),
                                          QStringLiteral("Continue in Terminal"));
        resume->setEnabled(hasCommand);
        connect(resume, &QAction::triggered, m_model, &SessionDetailModel::continueInTerminal);
        if (!hasCommand)
            menu->addAction(QStringLiteral("No session yet"))->setEnabled(false);
    });
    bar->addWidget(m_actions);

    m_previewButton =
        toolButton(QStringLiteral("rectangle.split.1x2"), QStringLiteral("Open preview"), m_toolbar);
    connect(m_previewButton, &QToolButton::clicked, m_model, &SessionDetailModel::togglePreview);
    bar->addWidget(m_previewButton);

    m_strip = new ChatControlsStrip(m_model->controls(), m_model->modelMenu(), m_toolbar);
    bar->addWidget(m_strip, 0, Qt::AlignRight);

    PageToolbar::set(this, m_toolbar);
}

void SessionDetailView::refresh()
{
    setWindowTitle(m_model->title());
    const bool atDesk = m_model->header().atDesk();
    m_deskBar->setVisible(atDesk);
    if (atDesk)
        m_deskCaption->setText(m_model->header().deskSinceText());
    refreshToolbar();
}

void SessionDetailView::refreshToolbar()
{
    const bool open = m_model->controls().isOpen();
    m_titleRow->setVisible(!open);
    m_actions->setVisible(!open && m_model->terminalTarget().has_value());
    m_previewButton->setVisible(!open);
}

PreviewPaneWidget* SessionDetailView::previewPane() const
{
    return m_pane;
}

void SessionDetailView::refreshPreview()
{
    const bool open = m_model->isPreviewOpen();
    if (open && !m_pane) {
        // A pane starts afresh each time the split opens; the address and reload counter are the
        // screen's.
        auto* pane = new PreviewPane(m_model->previewAddress(), m_model->base());
        m_pane = new PreviewPaneWidget(pane, m_preview);
        static_cast<QVBoxLayout*>(m_preview->layout())->insertWidget(0, m_pane);
        pane->setReloadTick(m_model->previewTick());
        connect(pane, &PreviewPane::addressChanged, m_model, &SessionDetailModel::setPreviewAddress);
        connect(pane, &PreviewPane::closeRequested, m_model, &SessionDetailModel::closePreview);
    } else if (!open && m_pane) {
        delete m_pane;
    }
    if (m_pane) {
        PreviewPane& pane = m_pane->pane();
        pane.setAddress(m_model->previewAddress());
        pane.setReloadTick(m_model->previewTick());
        pane.setBase(m_model->base());
    }
    m_preview->setVisible(open);
    sizePreview();
    m_previewButton->setIcon(Symbols::icon(open ? QStringLiteral("rectangle.bottomthird.inset.filled")
                                                : QStringLiteral("rectangle.split.1x2"),
                                           Theme::tint()));
    const QString label = open ? QStringLiteral("Close preview") : QStringLiteral("Open preview");
    m_previewButton->setToolTip(label);
    m_previewButton->setAccessibleName(label);
}

void SessionDetailView::applyTheme()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::windowBackground());
    setPalette(p);
    m_actions->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), Theme::tint()));
    refreshPreview();
}

void SessionDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->controls().setBarWidth(width());
    m_model->appeared();
}

void SessionDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->disappeared();
}

void SessionDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model->controls().setBarWidth(event->size().width());
    sizePreview();
}

void SessionDetailView::sizePreview()
{
    // The pane takes 42 % of the screen's height, the chat the rest.
    if (m_pane)
        m_pane->setFixedHeight(int(height() * 0.42));
}
