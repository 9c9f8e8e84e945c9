#include "platform/SslTlsConnection.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {

NetError errorFor(QAbstractSocket::SocketError error, const QString& detail)
{
    using E = QAbstractSocket::SocketError;
    using C = NetError::Code;
    switch (error) {
    case E::ConnectionRefusedError:
        return NetError::make(C::cannotConnectToHost);
    case E::HostNotFoundError:
        return NetError::make(C::cannotFindHost);
    case E::RemoteHostClosedError:
    case E::NetworkError:
        return NetError::make(C::networkConnectionLost);
    case E::SocketTimeoutError:
        return NetError::make(C::timedOut);
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError:
        // The detail names the certificate problem; it holds nothing secret.
        return detail.isEmpty() ? NetError::make(C::secureConnectionFailed)
                                : NetError::make(C::secureConnectionFailed, detail);
    default:
        return detail.isEmpty() ? NetError::make(C::unknown) : NetError::make(C::unknown, detail);
    }
}

} // namespace

SslTlsConnection::SslTlsConnection(QString host, quint16 port, QObject* parent)
    : TlsConnection(parent), m_host(std::move(host)), m_port(port)
{}

SslTlsConnection::~SslTlsConnection()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
}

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
    m_socket = new QSslSocket();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(m_host);
    connect(m_socket, &QSslSocket::encrypted, this, &SslTlsConnection::encrypted);
    connect(m_socket, &QSslSocket::errorOccurred, this, &SslTlsConnection::failed);
    connect(m_socket, &QSslSocket::disconnected, this, &SslTlsConnection::disconnected);
    connect(m_socket, &QSslSocket::readyRead, this, &SslTlsConnection::deliverReceive);
    // Certificate errors are never ignored: the handshake fails and errorOccurred says so.
    m_socket->connectToHostEncrypted(m_host, m_port);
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

void SslTlsConnection::failed(QAbstractSocket::SocketError error)
{
    if (m_state == State::opening) {
        m_state = State::ended;
        QString detail = m_socket ? m_socket->errorString() : QString();
        finishOpen({OpenResult::State::failed, errorFor(error, detail)});
        return;
    }
    if (m_state != State::open)
        return;
    // The server closing its side is the end of the stream, not a failure.
    if (error == QAbstractSocket::RemoteHostClosedError)
        m_atEnd = true;
    else if (!m_failure)
        m_failure = errorFor(error, m_socket ? m_socket->errorString() : QString());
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
        error = errorFor(m_socket->error(), m_socket->errorString());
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
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (wasOpening)
        finishOpen({OpenResult::State::cancelled, NetError::make(NetError::Code::cancelled)});
    deliverReceive();
}
