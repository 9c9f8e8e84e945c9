#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QSslServer;
class QSslSocket;
struct TestAuthority;

// How the fake server answers one command.
struct ImapAnswer
{
    enum class Fault
    {
        none,
        // Close the connection cleanly instead of answering.
        close,
        // Read the command and never answer.
        stall,
    };

    QList<QByteArray> untagged;
    // Sent after the command's tag and a blank.
    QByteArray completion = "OK done";
    Fault fault = Fault::none;

    static ImapAnswer ok(QList<QByteArray> untagged = {})
    {
        return {std::move(untagged), "OK done", Fault::none};
    }
    static ImapAnswer no(QByteArray text) { return {{}, "NO " + text, Fault::none}; }
    static ImapAnswer failing(Fault fault) { return {{}, {}, fault}; }
};

// An IMAP server over TLS on a loopback port, for the providers' extensions and the faults that a
// real server on this machine cannot show: it greets, logs every command (tag apart) and answers
// from the test's handler.
class FakeImapServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ImapAnswer(const QString& command)>;

    explicit FakeImapServer(const TestAuthority& certificate, QObject* parent = nullptr);
    ~FakeImapServer() override;

    quint16 port() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // The commands received, without their tags, and the tags.
    QStringList commands() const { return m_commands; }
    QStringList tags() const { return m_tags; }
    int connections() const { return m_connections; }
    // Whether every connection has been closed again.
    bool allClosed() const { return m_open == 0; }

private:
    void accept();
    void read(QSslSocket* socket);

    QSslServer* m_server = nullptr;
    Handler m_handler;
    QStringList m_commands;
    QStringList m_tags;
    int m_connections = 0;
    int m_open = 0;
};
