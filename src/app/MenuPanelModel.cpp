#include "app/MenuPanelModel.h"

#include "app/BuiltInService.h"
#include "app/HomeBaseStatus.h"
#include "platform/KeyValueStore.h"
#include "platform/LoginItem.h"

namespace {

constexpr qsizetype kListedChats = 3;

} // namespace

MenuPanelModel::MenuPanelModel(HomeBaseStatus& status, QObject* parent)
    : MenuPanelModel(status, LoginItem::shared(), parent)
{}

MenuPanelModel::MenuPanelModel(HomeBaseStatus& status, LoginItem& loginItem, QObject* parent)
    : QObject(parent), m_status(status), m_loginItem(loginItem), m_launchAtLogin(loginItem.isRegistered())
{
    connect(&m_status, &HomeBaseStatus::changed, this, &MenuPanelModel::changed);
    // "Not set up" follows the stored notes folder, whoever writes it.
    connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this,
            [this](KeyValueStore* store, const QStringList& keys) {
                if (store == &KeyValueStore::standard() && keys.contains(BuiltInService::vaultPathKey()))
                    Q_EMIT changed();
            });
}

bool MenuPanelModel::reachable() const
{
    return m_status.reachable();
}

QString MenuPanelModel::name() const
{
    return m_status.name();
}

QString MenuPanelModel::statusWord() const
{
    if (m_status.reachable())
        return QStringLiteral("Running");
    if (const std::optional<QString> problem = m_status.lastProblem())
        return *problem;
    return QStringLiteral("Checking…");
}

QString MenuPanelModel::relayText() const
{
    const std::optional<HomeBaseStatus::Relay> relay = m_status.relay();
    if (!relay)
        return QStringLiteral("Not set up");
    return relay->connected ? QStringLiteral("Connected") : QStringLiteral("Not connected");
}

QString MenuPanelModel::chatsText() const
{
    if (!m_status.reachable())
        return QStringLiteral("—");
    return QStringLiteral("%1 working · %2 open")
        .arg(m_status.activeChats().size())
        .arg(m_status.chats().size());
}

QStringList MenuPanelModel::activeChatLines() const
{
    QStringList lines;
    for (const HomeBaseStatus::Chat& chat : m_status.activeChats().mid(0, kListedChats))
        lines.append(QStringLiteral("· ") + chat.title);
    return lines;
}

bool MenuPanelModel::setUpVisible() const
{
    return m_status.notSetUp();
}

bool MenuPanelModel::pairEnabled() const
{
    // Asked afresh each time: the link depends on the server's settings file.
    return !m_status.notSetUp() && m_status.pairingLink().has_value();
}

bool MenuPanelModel::restartEnabled() const
{
    return !m_status.notSetUp();
}

bool MenuPanelModel::changeVaultVisible() const
{
    return m_status.mode() == HomeBaseStatus::Mode::builtIn && !m_status.notSetUp();
}

QString MenuPanelModel::quitNote() const
{
    if (m_status.mode() == HomeBaseStatus::Mode::builtIn)
        return QStringLiteral("Quit stops the home base. Open at login keeps it running.");
    return QStringLiteral("The home base keeps running after Quit.");
}

QString MenuPanelModel::restartMessage(int activeChats)
{
    if (activeChats <= 0)
        return QStringLiteral("Phone chats drop for a few seconds and reconnect.");
    // One chat gets a sentence of its own: "their turns" would speak of several.
    if (activeChats == 1)
        return QStringLiteral("1 chat is working. Its turn stops.");
    return QString::number(activeChats) + QStringLiteral(" chats are working. Their turns stop.");
}

DialogFacade::Alert MenuPanelModel::restartAlert() const
{
    DialogFacade::Alert alert;
    alert.title = QStringLiteral("Restart the home base?");
    alert.message = restartMessage(int(m_status.activeChats().size()));
    alert.buttons = {{QStringLiteral("Restart"), DialogFacade::Role::destructive},
                     {QStringLiteral("Cancel"), DialogFacade::Role::cancel}};
    return alert;
}

void MenuPanelModel::showWindow(const QString& id)
{
    Q_EMIT windowRequested(id);
}

void MenuPanelModel::openLog()
{
    m_status.openLog();
}

void MenuPanelModel::requestRestart()
{
    // Restarting while not set up would start nothing; the action is disabled then, and a stale
    // menu entry must not get around that.
    if (!restartEnabled())
        return;
    const DialogFacade::Alert alert = restartAlert();
    const int restart = alert.indexOf(DialogFacade::Role::destructive);
    DialogFacade::shared().showAlert(alert, this, [this, restart](int chosen) {
        if (chosen == restart)
            m_status.restartHomeBase();
    });
}

void MenuPanelModel::setOpenAtLogin(bool on)
{
    const std::optional<QString> problem = on ? m_loginItem.registerApp() : m_loginItem.unregisterApp();
    if (problem) {
        m_loginProblem = problem;
        m_launchAtLogin = m_loginItem.isRegistered();
    } else {
        m_loginProblem.reset();
        m_launchAtLogin = on;
    }
    Q_EMIT changed();
}

void MenuPanelModel::quit()
{
    Q_EMIT quitRequested();
}
