#pragma once

#include "core/LocalHomeBase.h"
#include "platform/HttpClient.h"
#include "platform/Scheduler.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class BuiltInService;

// Watches the home base of this computer and is the app's one source for its state. Decides once
// whether the app runs the server itself (built-in) or a user service runs it (external), starts
// the built-in server once a notes folder is chosen, asks the server every 5 s who it is and which
// chats it holds (every 250 ms while the built-in server it launched has yet to answer), and offers the
// actions of the tray panel and the setup and pairing windows.
class HomeBaseStatus : public QObject
{
    Q_OBJECT
public:
    using Mode = LocalHomeBase::Mode;

    // The relay state a server reports in /about.
    struct Relay
    {
        QString url;
        QString id;
        bool connected = false;

        static std::optional<Relay> fromJson(const QJsonObject& object);
        bool operator==(const Relay&) const = default;
    };
    // One chat a server reports in /sessions.
    struct Chat
    {
        QString title;
        std::optional<QString> activity;

        static std::optional<Chat> fromJson(const QJsonObject& object);
        bool operator==(const Chat&) const = default;
    };
    // The reply of /about, as far as this watcher reads it.
    struct About
    {
        QString name;
        std::optional<Relay> relay;

        static std::optional<About> fromJson(const QJsonObject& object);
    };
    // The reply of /sessions, as far as this watcher reads it.
    struct Chats
    {
        QList<Chat> sessions;

        static std::optional<Chats> fromJson(const QJsonObject& object);
    };

    using GetResult = NetResult<QByteArray>;
    using GetCallback = std::function<void(const GetResult&)>;

    explicit HomeBaseStatus(QObject* parent = nullptr);
    ~HomeBaseStatus() override;

    // The last poll got an answer to /about.
    bool reachable() const { return m_reachable; }
    QString name() const { return m_name; }
    std::optional<Relay> relay() const { return m_relay; }
    QList<Chat> chats() const { return m_chats; }
    // The status sentence; nothing when all is well.
    std::optional<QString> lastProblem() const { return m_lastProblem; }

    Mode mode() const { return m_mode; }
    BuiltInService* service() const { return m_service; }
    // The folder of an external home base.
    QString root() const { return m_root; }
    // The log of an external home base.
    QString externalLog() const { return m_externalLog; }

    // The chats whose activity is exactly "working" or "permission".
    QList<Chat> activeChats() const;
    // Built-in mode and no notes folder chosen yet.
    bool notSetUp() const;

    // One poll of the local server; done (when given) runs when it has finished.
    void refresh(std::function<void()> done = {});
    // One GET of path (starting with "/") from the local server: the body of a 200, else an error.
    HttpCall get(const QString& path, QObject* context, GetCallback callback);
    // The link a phone scans to pair with this computer.
    std::optional<QUrl> pairingLink() const;
    // The server's log file in the current mode.
    QString logPath() const;
    // Asks for the log to be shown in the default application (see openFileRequested).
    void openLog();
    void restartHomeBase();
    // Stores the chosen notes folder and starts the built-in server.
    void useVault(const QString& folder);

    // The live status object, if one exists.
    static HomeBaseStatus* current();

    static Mode detectMode() { return LocalHomeBase::detectMode(); }
    static QMap<QString, QString> launchAgentEnvironment() { return LocalHomeBase::launchAgentEnvironment(); }
    static LocalHomeBase::Settings parseEnvFile(const QString& path)
    {
        return LocalHomeBase::parseEnvFile(path);
    }
    static LocalHomeBase::Settings localEnvFile() { return LocalHomeBase::localEnvFile(); }
    static QString localPort() { return LocalHomeBase::localPort(); }
    static QString localToken() { return LocalHomeBase::localToken(); }
    static std::optional<QString> localRelayId() { return LocalHomeBase::localRelayId(); }

Q_SIGNALS:
    // Any published field or a derived value changed.
    void changed();
    // The local server answered after it had not: its first answer after launch, or after it was
    // gone. The main window refreshes at once rather than at its next tick.
    void reached();
    // The user asked to see a file; the shell opens it with the desktop's default application.
    void openFileRequested(const QString& path);

private:
    void schedulePoll(std::chrono::milliseconds delay);
    // The built-in server was launched a moment ago and has not answered yet.
    bool serverStarting() const;
    void failed(const NetError& error);
    void setReachable(bool reachable);
    void setName(const QString& name);
    void setRelay(const std::optional<Relay>& relay);
    void setChats(const QList<Chat>& chats);
    void setLastProblem(const std::optional<QString>& problem);

    bool m_reachable = false;
    QString m_name = QStringLiteral("Home base");
    std::optional<Relay> m_relay;
    QList<Chat> m_chats;
    std::optional<QString> m_lastProblem;
    Mode m_mode = Mode::builtIn;
    BuiltInService* m_service = nullptr;
    QString m_root;
    QString m_externalLog;
    Scheduler::TimerId m_poller = 0;
    // When the built-in server last came up, on the scheduler's clock.
    std::optional<qint64> m_serverLaunchedMs;
};
