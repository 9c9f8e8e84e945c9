#include "platform/SslTlsConnection.h"

#include "platform/NetworkWire.h"

SslTlsConnection::SslTlsConnection(QString host, quint16 port, QObject* parent)
    : TlsConnection(parent), m_host(std::move(host)), m_port(port)
{}

SslTlsConnection::~SslTlsConnection() = default;

void SslTlsConnection::open(OpenCallback done)
{
    if (m_state != State::idle) {
        post([done = std::move(done)] {
            done({OpenResult::State::failed, NetError::make(NetError::Code::unknown)});
        });
        return;
    }
    m_state = State::opening;
    m_open = std::move(done);
    // Until the app's first frame, the network module is not loaded: the connection waits.
    NetworkWire::whenReady(this, [this] {
        if (m_state == State::opening)
            connectWire();
    });
}

void SslTlsConnection::connectWire()
{
    NetworkWire* wire = NetworkWire::loaded();
    if (!wire) {
        m_state = State::ended;
        finishOpen({OpenResult::State::failed, NetworkWire::missing()});
        return;
    }
    m_socket = wire->makeTls(this, {.encrypted = [this] { encrypted(); },
                                    .disconnected = [this] { disconnected(); },
                                    .readyRead = [this] { deliverReceive(); },
                                    .failed = [this](const WireFailure& failure) { failed(failure); }});
    // Certificate errors are never ignored: the handshake fails and the failure says so.
    m_socket->connectTo(m_host, m_port);
}

void SslTlsConnection::finishOpen(const OpenResult& result)
{
    if (!m_open)
        return;
    post([done = std::exchange(m_open, {}), result] { done(result); });
}

void SslTlsConnection::encrypted()
{
    if (m_state != State::opening)
        return;
    m_state = State::open;
    finishOpen({OpenResult::State::ready, {}});
}

void SslTlsConnection::failed(const WireFailure& failure)
{
    if (m_state == State::opening) {
        m_state = State::ended;
        finishOpen({OpenResult::State::failed, failure.toError(true)});
        return;
    }
    if (m_state != State::open)
        return;
    // The server closing its side is the end of the stream, not a failure.
    if (failure.remoteClosed)
        m_atEnd = true;
    else if (!m_failure)
        m_failure = failure.toError(true);
    deliverReceive();
}

void SslTlsConnection::disconnected()
{
    if (m_state == State::opening) {
        m_state = State::ended;
        finishOpen({OpenResult::State::failed, NetError::make(NetError::Code::networkConnectionLost)});
        return;
    }
    m_atEnd = true;
    deliverReceive();
}

void SslTlsConnection::send(const QByteArray& data, SendCallback done)
{
    std::optional<NetError> error;
    if (m_state != State::open || !m_socket)
        error = m_failure.value_or(NetError::make(NetError::Code::cancelled));
    else if (m_socket->write(data) != data.size())
        error = m_socket->failure().toError(true);
    post([done = std::move(done), error] { done(error); });
}

void SslTlsConnection::receive(qsizetype maximum, ReceiveCallback done)
{
    m_receive = std::move(done);
    m_receiveMaximum = std::max<qsizetype>(1, maximum);
    deliverReceive();
}

void SslTlsConnection::deliverReceive()
{
    if (!m_receive)
        return;
    Chunk chunk;
    if (m_state == State::ended)
        chunk.error = m_failure.value_or(NetError::make(NetError::Code::cancelled));
    else if (m_socket && m_socket->bytesAvailable() > 0)
        chunk.data = m_socket->read(m_receiveMaximum);
    else if (m_failure)
        chunk.error = m_failure;
    else if (m_atEnd)
        chunk.complete = true;
    else
        return; // wait for data
    post([done = std::exchange(m_receive, {}), chunk] { done(chunk); });
}

void SslTlsConnection::cancel()
{
    if (m_state == State::ended && !m_open && !m_receive)
        return;
    const bool wasOpening = m_state == State::opening;
    m_state = State::ended;
    if (!m_failure)
        m_failure = NetError::make(NetError::Code::cancelled);
    if (m_socket) {
        m_socket->silence();
        m_socket->abort();
    }
    if (wasOpening)
        finishOpen({OpenResult::State::cancelled, NetError::make(NetError::Code::cancelled)});
    deliverReceive();
}
