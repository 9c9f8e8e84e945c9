#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// How a child ended: its exit code, or the signal that ended it.
struct ProcessExit
{
    int code = 0;
    // The signal that ended the child; 0 when it exited by itself.
    int signal = 0;

    // The single number a termination status carries: the signal when a signal ended the child,
    // else its exit code.
    int status() const { return signal != 0 ? signal : code; }
    bool operator==(const ProcessExit&) const = default;
};
Q_DECLARE_METATYPE(ProcessExit)

// One child process started by a ProcessLauncher. Its reports arrive on the main thread, never
// from inside the call that started it, so a caller can connect after start() returns. The object
// itself is the child's identity: a report names its sender, so a caller that has replaced a child
// can recognise and ignore a late report of the old one. The launcher deletes the object (later)
// once the exit has been reported.
class ChildProcess : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        starting,
        running,
        failed,
        exited,
    };

    ~ChildProcess() override;

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::starting || m_state == State::running; }
    // The operating system's process id while the child runs; 0 otherwise.
    virtual qint64 pid() const = 0;
    // Asks the child to end (SIGTERM) and returns at once; the exit is reported as usual.
    // Harmless once the child has ended.
    virtual void terminate() = 0;

Q_SIGNALS:
    void started();
    // The program could not be run at all; no exit follows.
    void failedToStart(const QString& description);
    void exited(const ProcessExit& exit);

protected:
    explicit ChildProcess(QObject* parent = nullptr);

    // Each report is made once, in this order: started then exited, or failedToStart alone.
    void reportStarted();
    void reportFailedToStart(const QString& description);
    void reportExited(const ProcessExit& exit);

private:
    State m_state = State::starting;
};
