/*
 * Plays the server side of an IMAP session over TLS with answers chosen by the test. accept()
 * greets each new connection and hooks up its signals; read() then splits the input into commands,
 * records them and sends what the handler returns. The command log and the counters are shared by
 * all connections.
 */
#include "FakeImapServer.h"

#include "TestAuthority.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

FakeImapServer::FakeImapServer(const TestAuthority& certificate, QObject* parent)
    : QObject(parent), m_server(new QSslServer(this))
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate.server);
    config.setPrivateKey(certificate.serverKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    // QSslServer announces a connection here only after its TLS handshake, so a client that
    // rejects the certificate is not counted.
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &FakeImapServer::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeImapServer::~FakeImapServer() = default;

quint16 FakeImapServer::port() const
{
    return m_server->serverPort();
}

void FakeImapServer::accept()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        ++m_connections;
        ++m_open;
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        socket->write("* OK [CAPABILITY IMAP4rev1] fake ready\r\n");
    }
}

void FakeImapServer::read(QSslSocket* socket)
{
    // An incomplete line stays in the socket's buffer until more data arrives.
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        // "A1 UID SEARCH ALL" splits into the tag "A1" and the command "UID SEARCH ALL".
        const qsizetype blank = line.indexOf(' ');
        const QByteArray tag = line.left(blank);
        const QString command = QString::fromUtf8(line.mid(blank + 1));
        m_tags.append(QString::fromUtf8(tag));
        m_commands.append(command);
        const ImapAnswer answer = m_handler ? m_handler(command) : ImapAnswer::ok();
        // The command is already recorded, and later ones are still read.
        if (answer.fault == ImapAnswer::Fault::stall)
            continue;
        if (answer.fault == ImapAnswer::Fault::close) {
            socket->disconnectFromHost();
            return;
        }
        // Untagged lines must precede the tagged completion, which ends the command for the
        // client.
        for (const QByteArray& untagged : answer.untagged)
            socket->write(untagged + "\r\n");
        socket->write(tag + ' ' + answer.completion + "\r\n");
    }
}
