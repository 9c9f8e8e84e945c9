/*
 * Stands in for real process launching: start() hands out child objects that the test drives by
 * hand, and run() queues a command whose callback completeCommand() later calls by index. Answered
 * entries stay in the list, so an index keeps its meaning for the launcher's whole life.
 */
#include "support/FakeProcessLauncher.h"

FakeChildProcess::FakeChildProcess(ProcessSpec spec, qint64 pid, QObject* parent)
    : ChildProcess(parent), m_spec(std::move(spec)), m_pid(pid)
{}

void FakeChildProcess::failStart(const QString& description)
{
    reportFailedToStart(description);
    deleteLater();
}

void FakeChildProcess::finish(int code)
{
    reportExited({code, 0});
    deleteLater();
}

void FakeChildProcess::killBySignal(int signal)
{
    reportExited({0, signal});
    deleteLater();
}

FakeProcessLauncher::FakeProcessLauncher(QObject* parent) : ProcessLauncher(parent) {}

ChildProcess* FakeProcessLauncher::start(const ProcessSpec& spec)
{
    auto* child = new FakeChildProcess(spec, m_nextPid++, this);
    m_children.append(child);
    return child;
}

FakeChildProcess* FakeProcessLauncher::lastChild() const
{
    return m_children.isEmpty() ? nullptr : m_children.last().data();
}

void FakeProcessLauncher::run(const ProcessSpec& spec, QObject* context, CommandCallback done)
{
    m_commandSpecs.append(spec);
    // Whether a context was given is stored apart from the pointer, because a QPointer whose
    // object has died looks the same as one that was null from the start.
    m_pending.append({context, context != nullptr, std::move(done), false});
}

bool FakeProcessLauncher::completeCommand(qsizetype index, const CommandResult& result)
{
    if (index < 0 || index >= m_pending.size() || m_pending[index].answered)
        return false;
    m_pending[index].answered = true;
    // A copy: the callback may run another command, which grows the list under it.
    const PendingCommand pending = m_pending[index];
    if (pending.done && (!pending.hasContext || pending.context))
        pending.done(result);
    return true;
}
