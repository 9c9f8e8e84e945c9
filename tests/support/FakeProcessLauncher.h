#pragma once

#include "platform/ProcessLauncher.h"

#include <QList>
#include <QPointer>

// A child that runs nothing. A test says when it has started, failed or ended.
class FakeChildProcess final : public ChildProcess
{
    Q_OBJECT
public:
    FakeChildProcess(ProcessSpec spec, qint64 pid, QObject* parent);

    const ProcessSpec& spec() const { return m_spec; }
    qint64 pid() const override { return isRunning() ? m_pid : 0; }
    void terminate() override { ++m_terminateRequests; }
    int terminateRequests() const { return m_terminateRequests; }

    void markStarted() { reportStarted(); }
    void failStart(const QString& description);
    // Ends the child with an exit code, or with a signal (as a SIGTERM that was obeyed would).
    void finish(int code = 0);
    void killBySignal(int signal);

private:
    ProcessSpec m_spec;
    qint64 m_pid;
    int m_terminateRequests = 0;
};

// Records every launch and command. Children stay "starting" until the test moves them on;
// commands wait until the test completes them.
class FakeProcessLauncher final : public ProcessLauncher
{
    Q_OBJECT
public:
    explicit FakeProcessLauncher(QObject* parent = nullptr);

    ChildProcess* start(const ProcessSpec& spec) override;
    void run(const ProcessSpec& spec, QObject* context, CommandCallback done) override;

    // Every child started so far, in order; a child already deleted reads as nullptr.
    QList<QPointer<FakeChildProcess>> children() const { return m_children; }
    FakeChildProcess* lastChild() const;
    qsizetype startCount() const { return m_children.size(); }

    QList<ProcessSpec> commands() const { return m_commandSpecs; }
    // Answers the command at index (in the order run() was called); false when it was answered
    // already or does not exist.
    bool completeCommand(qsizetype index, const CommandResult& result);

private:
    struct PendingCommand
    {
        QPointer<QObject> context;
        bool hasContext = false;
        CommandCallback done;
        bool answered = false;
    };

    QList<QPointer<FakeChildProcess>> m_children;
    QList<ProcessSpec> m_commandSpecs;
    QList<PendingCommand> m_pending;
    qint64 m_nextPid = 4000;
};
