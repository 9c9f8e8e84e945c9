#include "platform/ChildProcess.h"

ChildProcess::ChildProcess(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ProcessExit>();
}

ChildProcess::~ChildProcess() = default;

void ChildProcess::reportStarted()
{
    if (m_state != State::starting)
        return;
    m_state = State::running;
    Q_EMIT started();
}

void ChildProcess::reportFailedToStart(const QString& description)
{
    if (m_state != State::starting)
        return;
    m_state = State::failed;
    Q_EMIT failedToStart(description);
}

void ChildProcess::reportExited(const ProcessExit& exit)
{
    if (m_state == State::failed || m_state == State::exited)
        return;
    if (m_state == State::starting) {
        // A child that ends before the start was reported still counts as started: it ran.
        m_state = State::running;
        Q_EMIT started();
    }
    m_state = State::exited;
    Q_EMIT exited(exit);
}
