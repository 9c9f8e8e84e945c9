#pragma once

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What to run. Nothing of the app's own environment reaches the child: `environment` is all of it.
struct ProcessSpec
{
    // An absolute path, or a name looked up on the app's PATH.
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    // Empty: the app's own working folder.
    QString workingDirectory;
    // Standard output and standard error both go to the end of this file, created with mode 0600
    // when missing. Empty, or a file that cannot be opened: the child shares the app's own output.
    QString logFile;
};

// The outcome of a command run to its end.
struct CommandResult
{
    // False when the program could not be run at all; `error` says why.
    bool started = false;
    QString error;
    ProcessExit exit;
    // Standard output and standard error together, cut at kMaxOutput bytes.
    QByteArray output;

    static constexpr qsizetype kMaxOutput = 1 << 20;
    bool succeeded() const { return started && exit.signal == 0 && exit.code == 0; }
};

// Starts other programs: always with an argument list (never through a shell), an explicit
// environment, and the default signal dispositions and an empty signal mask, whatever the app has
// set for itself.
class ProcessLauncher : public QObject
{
    Q_OBJECT
public:
    using CommandCallback = std::function<void(const CommandResult&)>;

    ~ProcessLauncher() override;

    // Starts a long-running child and returns at once. Its reports (started or failedToStart, then
    // exited) follow on the main thread. The launcher owns the object and deletes it after the
    // exit report; hold it in a QPointer.
    virtual ChildProcess* start(const ProcessSpec& spec) = 0;

    // Runs a short command to its end and hands its result to done, unless context is gone by then.
    // spec.logFile is not used: the output is collected instead.
    virtual void run(const ProcessSpec& spec, QObject* context, CommandCallback done) = 0;

    // The process-wide launcher. Tests install a fake one; nullptr restores the system one.
    static ProcessLauncher& shared();
    static void setShared(ProcessLauncher* launcher);

protected:
    explicit ProcessLauncher(QObject* parent = nullptr);
};
