#include "app/BuiltInService.h"

#include "platform/AppPaths.h"
#include "platform/BuildSettings.h"
#include "platform/ChildProcess.h"
#include "platform/Crypto.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "platform/ProcessLauncher.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr double kMaxBackoff = 60.0;
constexpr auto kManualRestartDelay = 800ms;

QString loginName()
{
    // The password database knows who we are even when the environment says nothing.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

BuiltInService::BuiltInService(QObject* parent) : QObject(parent), m_dataDir(dataDirectory())
{
    // Made (0700) now so the server and its log have a home; a failure shows up at the first start.
    AppPaths::ensurePrivateDir(m_dataDir);
}

BuiltInService::~BuiltInService() = default;

QString BuiltInService::vaultPathKey()
{
    return QStringLiteral("vaultPath");
}

QString BuiltInService::dataDirectory()
{
    return LocalHomeBase::builtInDataDirectory();
}

std::optional<QString> BuiltInService::nodeExecutable()
{
    return AppPaths::bundledRuntime();
}

std::optional<QString> BuiltInService::serverFolder()
{
    const std::optional<QString> folder = AppPaths::bundledServerDir();
    if (!folder || !QFileInfo(QDir(*folder).filePath(QStringLiteral("src/index.js"))).isFile())
        return std::nullopt;
    return folder;
}

bool BuiltInService::isBundled()
{
    return nodeExecutable().has_value() && serverFolder().has_value();
}

QString BuiltInService::logFilePath()
{
    return QDir(dataDirectory()).filePath(QStringLiteral("home-base.log"));
}

QMap<QString, QString> BuiltInService::readEnv()
{
    const LocalHomeBase::EnvFile file = LocalHomeBase::readEnvFile(LocalHomeBase::builtInEnvPath(), false);
    return file.status == LocalHomeBase::EnvFile::Status::read ? file.settings : QMap<QString, QString>{};
}

std::optional<QString> BuiltInService::randomHex(int count)
{
    const std::optional<QByteArray> bytes = Crypto::randomBytes(count);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toHex());
}

std::optional<QString> BuiltInService::ensureEnv()
{
    const QString path = LocalHomeBase::builtInEnvPath();
    const LocalHomeBase::EnvFile file = LocalHomeBase::readEnvFile(path, false);
    // A file we cannot read may hold the user's settings: never replace it with fresh secrets.
    if (file.status == LocalHomeBase::EnvFile::Status::unreadable)
        return file.error;

    struct Missing
    {
        const char* key;
        int randomBytes; // 0: the default relay endpoint
    };
    static constexpr Missing kKeys[] = {{"TOKEN", 24}, {"RELAY_URL", 0}, {"RELAY_ID", 12}, {"RELAY_KEY", 32}};

    LocalHomeBase::Settings settings = file.settings;
    bool changed = false;
    for (const Missing& m : kKeys) {
        const QString key = QString::fromLatin1(m.key);
        if (!settings.value(key).isEmpty())
            continue;
        if (m.randomBytes == 0) {
            settings.insert(key, QString::fromLatin1(BuildSettings::kDefaultRelayUrl));
        } else {
            const std::optional<QString> value = randomHex(m.randomBytes);
            if (!value)
                return QStringLiteral(
                    "The system's secure random generator failed, so no secret could be made.");
            settings.insert(key, *value);
        }
        changed = true;
    }
    if (!changed)
        return std::nullopt;

    const FileResult dir = AppPaths::ensurePrivateDir(QFileInfo(path).absolutePath());
    const FileResult written =
        dir.ok ? AppPaths::writePrivateFile(path, LocalHomeBase::formatEnv(settings)) : dir;
    if (!written.ok) {
        // The server can still start and say for itself what it misses.
        qWarning("The home base's settings file could not be written: %s", qUtf8Printable(written.error));
    }
    return std::nullopt;
}

QMap<QString, QString> BuiltInService::childEnvironment(const QString& vaultPath)
{
    const QString home = HostInfo::homeDir();
    const QStringList path{home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.claude/local"),
                           QStringLiteral("/opt/homebrew/bin"),  QStringLiteral("/usr/local/bin"),
                           QStringLiteral("/usr/bin"),           QStringLiteral("/bin"),
                           QStringLiteral("/usr/sbin"),          QStringLiteral("/sbin")};
    QString name = HostInfo::computerName();
    if (name.isEmpty())
        name = QStringLiteral("Mac");
    return {
        {QStringLiteral("HOME"), home},
        {QStringLiteral("USER"), loginName()},
        {QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")},
        {QStringLiteral("PATH"), path.join(u':')},
        {QStringLiteral("TARNVALE_DATA"), dataDirectory()},
        {QStringLiteral("VAULT_PATH"), vaultPath},
        {QStringLiteral("LIVE_FEEDS"), QStringLiteral("0")},
        {QStringLiteral("PORT"), LocalHomeBase::builtInPort()},
        {QStringLiteral("BIND"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("NAME"), name},
        {QStringLiteral("TARNVALE_PARENT_PID"), QString::number(QCoreApplication::applicationPid())},
    };
}

void BuiltInService::start()
{
    // A running server is never started twice.
    if (m_process)
        return;
    const std::optional<QString> node = nodeExecutable();
    if (!node)
        return;
    const std::optional<QString> folder = serverFolder();
    if (!folder)
        return;
    const std::optional<QString> vault = KeyValueStore::standard().string(BuiltInService::vaultPathKey());
    if (!vault)
        return;

    if (const std::optional<QString> problem = ensureEnv()) {
        setLastExit(QStringLiteral("Could not start: ") + *problem);
        return;
    }
    m_stopping = false;

    ProcessSpec spec;
    spec.program = *node;
    spec.arguments = {QDir(*folder).filePath(QStringLiteral("src/index.js"))};
    spec.workingDirectory = *folder;
    spec.environment = childEnvironment(*vault);
    spec.logFile = logFilePath();

    ChildProcess* child = ProcessLauncher::shared().start(spec);
    m_process = child;
    // Reports of a child that is no longer ours (stopped, then replaced) are ignored below.
    connect(child, &ChildProcess::started, this, [this, child] {
        if (m_process != child)
            return;
        setRunning(true);
        setLastExit(std::nullopt);
    });
    connect(child, &ChildProcess::failedToStart, this, [this, child](const QString& description) {
        if (m_process != child)
            return;
        m_process = nullptr;
        setLastExit(QStringLiteral("Could not start: ") + description);
    });
    connect(child, &ChildProcess::exited, this,
            [this, child](const ProcessExit& exit) { handleExit(child, exit.status()); });
}

void BuiltInService::handleExit(ChildProcess* child, int status)
{
    if (m_process != child)
        return;
    m_process = nullptr;
    setRunning(false);
    if (m_stopping)
        return;
    setLastExit(QStringLiteral("Stopped (exit %1); starting again.").arg(status));
    const double delay = m_backoff;
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
    Scheduler::shared().after(std::chrono::milliseconds(qRound64(delay * 1000)), this, [this] {
        if (!m_stopping)
            start();
    });
}

void BuiltInService::stop()
{
    m_stopping = true;
    if (ChildProcess* child = m_process) {
        m_process = nullptr;
        child->terminate();
    }
    setRunning(false);
}

void BuiltInService::restart()
{
    Scheduler::shared().after(kManualRestartDelay, this, [this] { start(); });
}

void BuiltInService::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void BuiltInService::setLastExit(const std::optional<QString>& note)
{
    if (m_lastExit == note)
        return;
    m_lastExit = note;
    Q_EMIT lastExitChanged();
}
