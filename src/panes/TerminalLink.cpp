/*
 * Carries a shell's traffic between a WebSocket and a terminal engine. Messages arrive in
 * handle(), which moves the state, writes output and may start the waiting command; keys and sizes
 * leave through sendText(). Holding m_task is what counts as connected, so connect() does nothing
 * until close() has let go of the previous socket.
 */
#include "panes/TerminalLink.h"

#include "core/HomeBase.h"
#include "core/PathSegment.h"
#include "core/SocketFactory.h"
#include "panes/TerminalFrame.h"
#include "platform/BracketedPaste.h"
#include "platform/Scheduler.h"
#include "platform/TerminalEngine.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Covers LF, VT, FF and CR as one range, then the Unicode next-line, line and paragraph
// separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The text without line breaks at either end; spaces stay.
QString trimLineBreaks(const QString& text)
{
    // "\nls -l \r\n" becomes "ls -l " with its last space kept. Text made only of breaks gives an
    // empty string, and breaks inside the text stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBreak(text.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TerminalLink::TerminalLink(QObject* parent) : QObject(parent) {}

TerminalLink::~TerminalLink()
{
    close();
}

TerminalEngine* TerminalLink::view() const
{
    return m_view;
}

void TerminalLink::setView(TerminalEngine* view)
{
    m_view = view;
}

void TerminalLink::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void TerminalLink::connect(const HomeBase& base, const QString& id)
{
    if (m_task)
        return;
    const std::optional<QString> segment = PathSegment::encode(id);
    if (!segment)
        return;
    const std::optional<QUrl> url = base.url(QStringLiteral("/terminals/") + *segment, true);
    if (!url)
        return;
    HttpRequest request;
    request.url = *url;
    request.timeout = 60s;
    request.bearerToken = base.token;
    TVSocket* socket = makeSocket(request, this);
    socket->setMaximumMessageSize(TVSocket::kMaximumMessageSize);
    m_task = socket;
    QObject::connect(socket, &TVSocket::messageReceived, this, [this](const WebSocketMessage& message) {
        // Frames are text messages; other kinds are ignored.
        if (message.kind == WebSocketMessage::Kind::text)
            handle(message.text);
    });
    // The dead socket stays until close(): a fresh connection comes from a fresh pane.
    QObject::connect(socket, &TVSocket::closed, this, [this] {
        if (m_state != State::ended)
            setState(State::ended);
    });
    // Started only once the handlers are connected, so no message or close can be missed.
    socket->resume();
    // The terminal may have reported its size before a socket existed, and resize() could then
    // only remember it.
    if (m_size)
        sendText(TerminalFrame::resize(m_size->width(), m_size->height()));
}

void TerminalLink::handle(const QString& text)
{
    const std::optional<TerminalFrame> frame = TerminalFrame::decode(text);
    if (!frame)
        return;
    switch (frame->type) {
    case TerminalFrame::Type::out:
        setState(State::live);
        if (frame->data && m_view)
            m_view->write(*frame->data);
        typeSeedIfWaiting();
        return;
    case TerminalFrame::Type::exit:
        setState(State::ended);
        if (m_view)
            m_view->write(endedNotice().toUtf8());
        // Emitted last, since a listener may close the link or tear down the pane in response.
        Q_EMIT exited();
        return;
    }
}

void TerminalLink::typeSeedIfWaiting()
{
    if (!m_seed)
        return;
    const QString command = trimLineBreaks(*m_seed);
    if (command.isEmpty())
        return;
    // Cleared before the pause, so output arriving during those 600 ms can't schedule the command
    // again.
    m_seed.reset();
    Scheduler::shared().after(kSeedDelay, this, [this, command] {
        // The socket may have been closed during the pause.
        if (m_task)
            sendText(TerminalFrame::in(BracketedPaste::wrap(command)));
    });
}

void TerminalLink::send(const QByteArray& bytes)
{
    if (!m_task)
        return;
    sendText(TerminalFrame::in(QString::fromUtf8(bytes)));
}

void TerminalLink::resize(int cols, int rows)
{
    m_size = QSize(cols, rows);
    if (m_task)
        sendText(TerminalFrame::resize(cols, rows));
}

void TerminalLink::sendText(const QString& text)
{
    if (m_task)
        m_task->send(WebSocketMessage::fromText(text), this, nullptr);
}

void TerminalLink::close()
{
    if (!m_task)
        return;
    // m_task is emptied first, so the link already counts as unconnected while the socket shuts
    // down.
    TVSocket* socket = std::exchange(m_task, nullptr);
    // Disconnected before cancelling, so a closed signal from our own shutdown doesn't set the
    // state to ended.
    socket->disconnect(this);
    socket->cancel(WebSocketCloseCode::goingAway);
    // Deletion waits for the event loop, because close() can be reached from inside one of the
    // socket's own signals, for example through exited().
    socket->deleteLater();
}
