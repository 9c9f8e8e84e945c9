#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/EditMenu.h"
#include "app/MacAppCommands.h"
#include "app/MacCommands.h"
#include "app/MacRootView.h"
#include "app/MacWindowRoot.h"
#include "app/MenuPanel.h"
#include "app/ShortcutsWindow.h"
#include "main/TerminalTargets.h"
#include "platform/Symbols.h"
#include "ui/ButtonKeys.h"
#include "ui/FocusRing.h"
#include "ui/Theme.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

MainWindow::MainWindow(MenuPanelModel* homeBase, QWidget* parent)
    : MainWindow(MacCommands::shared(), homeBase, parent)
{}

MainWindow::MainWindow(MacCommands& commands, MenuPanelModel* homeBase, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Dunmere"));
    m_terminalTargets = new TerminalTargets(this);
    // The icon font joins the font database before the first text is measured: adding a font
    // empties every font cache, and the fonts loaded until then would be loaded again.
    Symbols::fontFamily();

    m_root = new MacWindowRoot(kMinWidth, kMinHeight);
    m_root->setAutoFillBackground(true);
    setCentralWidget(m_root);
    // The main screens: the sidebar of Mission Control screens beside the chats.
    setContent(makeMacRootView());
    themedWindow(m_root);
    // Where the keyboard focus is shows in every window of the app, this one first.
    FocusRing::install();
    // Return presses the focused button here as in the desktop's other apps.
    ButtonKeys::install();

    buildMenus(commands, homeBase);
    resize(kDefaultWidth, kDefaultHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::setContent(QWidget* content)
{
    delete m_content.data();
    m_content = content;
    if (content)
        m_root->addChild(content);
}

void MainWindow::buildMenus(MacCommands& commands, MenuPanelModel* homeBase)
{
    m_commands = new MacAppCommands(commands, this);
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    m_commands->addFileItems(file);
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close Window"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction* quit = file->addAction(QStringLiteral("&Quit Dunmere"));
    quit->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)));
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);

    m_edit = new EditMenu(bar->addMenu(QStringLiteral("&Edit")), this);

    m_commands->attachGoMenu(bar->addMenu(QStringLiteral("&Go")));

    // Help goes last, after the Home Base menu that comes and goes.
    m_helpMenu = new QMenu(QStringLiteral("&Help"), bar);
    QAction* keys = m_helpMenu->addAction(QStringLiteral("&Keyboard Shortcuts"));
    keys->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Question)));
    connect(keys, &QAction::triggered, this, &MainWindow::showShortcuts);
    QAction* about = m_helpMenu->addAction(QStringLiteral("&About Dunmere"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    bar->addMenu(m_helpMenu);

    setHomeBaseMenu(homeBase);
}

void MainWindow::setHomeBaseMenu(MenuPanelModel* homeBase)
{
    delete m_homeBaseMenu.data();
    if (!homeBase)
        return;
    m_homeBaseMenu = new QMenu(QStringLiteral("Home &Base"), menuBar());
    menuBar()->insertMenu(m_helpMenu ? m_helpMenu->menuAction() : nullptr, m_homeBaseMenu);
    new MenuPanelMenu(*homeBase, m_homeBaseMenu, MenuPanelMenu::Variant::mainWindow);
}

ShortcutsWindow* MainWindow::showShortcuts()
{
    if (!m_shortcuts) {
        m_shortcuts = new ShortcutsWindow(menuBar(), this);
        m_shortcuts->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_shortcuts->show();
    m_shortcuts->raise();
    m_shortcuts->activateWindow();
    return m_shortcuts;
}

AboutWindow* MainWindow::showAbout()
{
    if (!m_about) {
        m_about = new AboutWindow(this);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    return m_about;
}
