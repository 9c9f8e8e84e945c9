#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

struct TestAuthority;

// A real IMAP server for one test: dovecot started by the test itself with its own configuration
// in a temporary folder, listening for TLS on a free loopback port, with one passwd-file user and
// a maildir the test fills and inspects directly. No system service is involved.
class DovecotServer
{
public:
    static inline const QString kUser = QStringLiteral("alice");
    static inline const QString kPassword = QStringLiteral("app secret");

    explicit DovecotServer(const TestAuthority& certificate);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Whether it runs; why not otherwise.
    bool isRunning() const { return m_running; }
    QString problem() const { return m_problem; }
    quint16 port() const { return m_port; }

    // Puts a message into a mailbox ("INBOX" or another folder), unread unless seen.
    void deliver(const QString& messageId, const QString& subject,
                 const QString& mailbox = QStringLiteral("INBOX"), bool seen = false);

    // Where a message is now, by its Message-ID.
    struct Copy
    {
        QString mailbox;
        bool seen = false;
        bool deleted = false;
    };
    QList<Copy> find(const QString& messageId) const;
    // The server's log, to show what it saw (logins).
    QString log() const;

private:
    bool start(const TestAuthority& certificate);
    bool alive() const;
    QString mailboxDir(const QString& mailbox) const;
    void makeMailbox(const QString& mailbox);

    QTemporaryDir m_dir;
    qint64 m_pid = 0;
    quint16 m_port = 0;
    uint m_uid = 0;
    uint m_gid = 0;
    bool m_running = false;
    QString m_problem;
    int m_delivered = 0;
};
