/*
 * Counts restart requests and answers them at once with the preset result, success by default, or
 * queues them until answerRestarts() is called.
 */
#include "support/FakeServiceManager.h"

namespace {
CommandResult succeeded()
{
    CommandResult result;
    result.started = true;
    return result;
}
} // namespace

FakeServiceManager::FakeServiceManager(QString label, QObject* parent)
    : ServiceManager(parent), m_label(std::move(label)), m_answer(succeeded())
{}

void FakeServiceManager::restart(QObject* context, RestartCallback done)
{
    ++m_restarts;
    if (m_answer) {
        if (done)
            done(*m_answer);
        return;
    }
    m_waiting.append({context, context != nullptr, std::move(done)});
}

void FakeServiceManager::answerRestarts(const CommandResult& result)
{
    // Taken out first, so a restart requested from inside a callback waits for the next call.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting) {
        if (w.done && (!w.hasContext || w.context))
            w.done(result);
    }
}
