#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class TerminalEngine;
class TVSocket;
struct HomeBase;

// The live connection of one open terminal pane: a WebSocket to the home base's /terminals/<id>
// that carries the shell's output in and the user's keys and sizes out. It writes the output into
// the terminal it is given (held weakly: once the terminal is gone, output is dropped), types a
// waiting command once the shell is live, and tells its observers about every state it takes. It
// never reconnects by itself: after a failure the dead socket stays until close(), so a fresh
// connection comes from a fresh pane. Main thread only.
class TerminalLink : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        connecting,
        live,
        ended,
    };

    // The pause between the first output and typing the waiting command.
    static constexpr std::chrono::milliseconds kSeedDelay{600};
    // Written into the terminal when the shell ends.
    static QString endedNotice() { return QStringLiteral("\r\n[shell ended]\r\n"); }

    explicit TerminalLink(QObject* parent = nullptr);
    ~TerminalLink() override;

    State state() const { return m_state; }

    // The terminal the shell's output goes into.
    TerminalEngine* view() const;
    void setView(TerminalEngine* view);
    // A command to type (as a paste, without Return) once the shell is live; typed at most once.
    const std::optional<QString>& seed() const { return m_seed; }
    void setSeed(const std::optional<QString>& seed) { m_seed = seed; }
    // The last size the terminal reported (width = columns, height = rows).
    std::optional<QSize> size() const { return m_size; }
    // Whether a socket is held (open, or dead after a failure).
    bool hasSocket() const { return m_task != nullptr; }

    // Opens the socket to the shell unless one is held already. Does nothing when the base has no
    // usable address or the id cannot be a path segment.
    void connect(const HomeBase& base, const QString& id);
    // The user's typed bytes (invalid UTF-8 becomes U+FFFD); dropped while no socket is held.
    void send(const QByteArray& bytes);
    // The terminal's size in cells: remembered, and sent while a socket is held.
    void resize(int cols, int rows);
    // Shuts the socket (going away). The state and a waiting command stay as they are.
    void close();

Q_SIGNALS:
    // Sent on every assignment of the state, changed or not.
    void stateChanged(TerminalLink::State state);
    // The shell said it ended.
    void exited();

private:
    void setState(State state);
    void handle(const QString& text);
    void typeSeedIfWaiting();
    void sendText(const QString& text);

    State m_state = State::connecting;
    QPointer<TerminalEngine> m_view;
    std::optional<QString> m_seed;
    TVSocket* m_task = nullptr;
    std::optional<QSize> m_size;
};
