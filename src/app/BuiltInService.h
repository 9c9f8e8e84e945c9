#pragma once

#include "core/LocalHomeBase.h"
#include "platform/ChildProcess.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// Runs the home-base server that ships with the app as a child process: owns its data folder,
// writes its settings file with fresh secrets the first time, launches the runtime with a fixed
// environment and a log file, restarts it with a doubling delay whenever it exits by itself, and
// stops it on request. The only place that starts or stops the built-in server.
class BuiltInService : public QObject
{
    Q_OBJECT
public:
    explicit BuiltInService(QObject* parent = nullptr);
    ~BuiltInService() override;

    // True from a successful launch until the child exits or is stopped.
    bool running() const { return m_running; }
    // Why the last launch failed or the last child ended; cleared by a successful launch.
    std::optional<QString> lastExit() const { return m_lastExit; }
    bool stopping() const { return m_stopping; }
    // Seconds before the next automatic restart.
    double backoff() const { return m_backoff; }
    void setBackoff(double seconds) { m_backoff = seconds; }
    // The server's data folder.
    QString dataDir() const { return m_dataDir; }
    // The child that runs now, if any.
    ChildProcess* process() const { return m_process; }

    // Both the runtime and the server folder ship with this copy of the app.
    static bool isBundled();
    static QString dataDirectory();
    // The key of the standard store under which the vault folder the user chose is kept.
    static QString vaultPathKey();
    // The runtime, when it is an executable file.
    static std::optional<QString> nodeExecutable();
    // The server folder, when it holds src/index.js.
    static std::optional<QString> serverFolder();
    static QString logFilePath();

    // The settings file as the server wrote or we wrote it, quotes left in values.
    static QMap<QString, QString> readEnv();
    // Adds any missing secret to the settings file. An error text when the server must not start:
    // the existing file cannot be read, or no secure random bytes could be had.
    static std::optional<QString> ensureEnv();
    // count secure random bytes as lower-case hexadecimal; nothing when the generator fails.
    static std::optional<QString> randomHex(int count);
    // The child's whole environment: exactly these eleven variables.
    static QMap<QString, QString> childEnvironment(const QString& vaultPath);

    // Launches the server unless one runs or something it needs is missing.
    void start();
    // Terminates the child without waiting and prevents the automatic restart.
    void stop();
    // Starts the server again 0.8 s from now.
    void restart();

Q_SIGNALS:
    void runningChanged(bool running);
    void lastExitChanged();

private:
    void handleExit(ChildProcess* child, int status);
    void setRunning(bool running);
    void setLastExit(const std::optional<QString>& note);

    bool m_running = false;
    std::optional<QString> m_lastExit;
    QPointer<ChildProcess> m_process;
    bool m_stopping = false;
    double m_backoff = 1.0;
    QString m_dataDir;
};
