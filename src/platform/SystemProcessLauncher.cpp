#include "platform/SystemProcessLauncher.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

namespace {

// QProcess objects whose child outlives the object that owned them. Kept reachable until the child
// ends (each removes itself then), so no destructor ever kills a child we let go.
QList<QProcess*>& orphans()
{
    static auto* list = new QList<QProcess*>;
    return *list;
}

void letGo(QProcess* process)
{
    process->disconnect();
    process->setParent(nullptr);
    orphans().append(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        orphans().removeOne(process);
        process->deleteLater();
    });
}

QProcessEnvironment environmentOf(const QMap<QString, QString>& variables)
{
    // Built from nothing (never from the system environment): an empty map gives the child no
    // variables at all.
    QProcessEnvironment environment;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// Opens the log for appending, creating it with mode 0600 from the first byte. -1 when it cannot be
// opened; the caller then lets the child share the app's own output.
int openLog(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray native = QFile::encodeName(path);
    return ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
}

// Runs in the child between fork and exec, so it may only make async-signal-safe calls. Ignored
// signals and the signal mask survive exec; the child must not inherit the app's.
void prepareChild(int logFd)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD, SIGHUP, SIGQUIT})
        ::sigaction(signal, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (logFd >= 0) {
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
    }
}

void configure(QProcess& process, const ProcessSpec& spec)
{
    process.setProgram(spec.program);
    process.setArguments(spec.arguments);
    process.setProcessEnvironment(environmentOf(spec.environment));
    if (!spec.workingDirectory.isEmpty())
        process.setWorkingDirectory(spec.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
}

ProcessExit exitOf(const QProcess& process)
{
    // After a crash QProcess keeps the number of the signal that ended the child as its exit code.
    if (process.exitStatus() == QProcess::CrashExit)
        return {0, process.exitCode()};
    return {process.exitCode(), 0};
}

class QProcessChild final : public ChildProcess
{
public:
    QProcessChild(const ProcessSpec& spec, QObject* parent) : ChildProcess(parent), m_process(new QProcess)
    {
        configure(*m_process, spec);
        const int logFd = openLog(spec.logFile);
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setChildProcessModifier([logFd] { prepareChild(logFd); });

        // Queued, so that no report arrives before the caller of start() had a chance to connect.
        connect(
            m_process, &QProcess::started, this, [this] { reportStarted(); }, Qt::QueuedConnection);
        connect(
            m_process, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart || state() != State::starting)
                    return;
                reportFailedToStart(m_process->errorString());
                deleteLater();
            },
            Qt::QueuedConnection);
        connect(
            m_process, &QProcess::finished, this,
            [this] {
                reportExited(exitOf(*m_process));
                deleteLater();
            },
            Qt::QueuedConnection);

        m_process->start();
        if (logFd >= 0)
            ::close(logFd);
    }

    ~QProcessChild() override
    {
        if (m_process->state() != QProcess::NotRunning)
            letGo(m_process);
        else
            delete m_process;
    }

    qint64 pid() const override { return isRunning() ? m_process->processId() : 0; }

    void terminate() override
    {
        if (m_process->state() != QProcess::NotRunning)
            m_process->terminate();
    }

private:
    QProcess* m_process;
};

} // namespace

SystemProcessLauncher::SystemProcessLauncher(QObject* parent) : ProcessLauncher(parent) {}

SystemProcessLauncher::~SystemProcessLauncher() = default;

ChildProcess* SystemProcessLauncher::start(const ProcessSpec& spec)
{
    return new QProcessChild(spec, this);
}

void SystemProcessLauncher::run(const ProcessSpec& spec, QObject* context, CommandCallback done)
{
    auto* process = new QProcess;
    configure(*process, spec);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setChildProcessModifier([] { prepareChild(-1); });
    // Kept reachable while it runs, and let go rather than killed if the app ends first.
    orphans().append(process);

    auto output = std::make_shared<QByteArray>();
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto reported = std::make_shared<bool>(false);
    auto finish = [process, guard, hasContext, reported,
                   done = std::move(done)](const CommandResult& result) {
        if (*reported)
            return;
        *reported = true;
        orphans().removeOne(process);
        process->disconnect();
        process->deleteLater();
        if (done && (!hasContext || guard))
            done(result);
    };

    QObject::connect(process, &QProcess::readyRead, process, [process, output] {
        const QByteArray chunk = process->readAll();
        const qsizetype room = CommandResult::kMaxOutput - output->size();
        if (room > 0)
            output->append(chunk.left(room));
    });
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, finish](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            CommandResult result;
            result.error = process->errorString();
            finish(result);
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, output, finish] {
            const QByteArray rest = process->readAll();
            const qsizetype room = CommandResult::kMaxOutput - output->size();
            if (room > 0)
                output->append(rest.left(room));
            CommandResult result;
            result.started = true;
            result.exit = exitOf(*process);
            result.output = *output;
            finish(result);
        },
        Qt::QueuedConnection);
    process->start();
}
