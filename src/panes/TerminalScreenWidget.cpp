#include "panes/TerminalScreenWidget.h"

#include "panes/TerminalHost.h"
#include "panes/TerminalScreen.h"
#include "platform/TerminalView.h"
#include "ui/BlockText.h"
#include "ui/PageToolbar.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The dos look's text colour (phosphor green) or plain white.
QColor terminalTextColor()
{
    return Theme::isPro() ? QColor(Qt::white) : Color::phosphor();
}

} // namespace

TerminalScreenWidget::TerminalScreenWidget(TerminalScreen* screen, QWidget* parent)
    : QWidget(parent), m_screen(screen)
{
    screen->setParent(this);
    setObjectName(QStringLiteral("TerminalScreen"));
    setWindowTitle(screen->title());
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_terminal = new TerminalView(Theme::monospacedFont(12), this);
    m_terminal->setBackgroundColor(Qt::black);
    m_terminal->setTextColor(terminalTextColor());
    m_host = new TerminalHost(screen->link(), *m_terminal, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_terminal);

    // The bar shows these instead of its plain title while the page is on top; the page keeps
    // owning them.
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("TerminalToolbar"));
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_title = new BlockText(screen->title(), BlockTitle::kSize, m_toolbar);
    m_status = new QLabel(m_toolbar);
    m_status->setObjectName(QStringLiteral("TerminalStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Equal room either side keeps the title in the middle of the bar.
    auto* left = new QWidget(m_toolbar);
    bar->addWidget(left, 1);
    bar->addWidget(m_title);
    bar->addWidget(m_status, 1);
    left->setMinimumWidth(0);
    PageToolbar::set(this, m_toolbar);
    connect(screen, &TerminalScreen::statusChanged, this, &TerminalScreenWidget::updateStatus);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, &TerminalScreenWidget::updateStatus);
    updateStatus();
}

TerminalScreenWidget::~TerminalScreenWidget()
{
    // The link stops writing into the terminal before the terminal goes.
    m_screen->hidden();
    m_screen->link().setView(nullptr);
    delete m_toolbar;
}

void TerminalScreenWidget::updateStatus()
{
    const QString word = m_screen->statusWord();
    m_status->setText(word);
    m_status->setFont(Theme::font(11, true));
    QColor color;
    if (m_screen->statusIsWarning()) {
        color = Theme::warningText(Theme::current());
    } else if (Theme::isPro()) {
        color = Theme::secondaryColor(ThemeMode::pro);
    } else {
        color = Theme::mutedColor(ThemeMode::dos);
    }
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, color);
    m_status->setPalette(p);
}

void TerminalScreenWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    m_screen->shown();
    TerminalHost::focusWhenShown(m_terminal);
}

void TerminalScreenWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    m_screen->hidden();
}
