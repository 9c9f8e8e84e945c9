/*
 * Starts a private dovecot process for a test and works on its mail directly on disk. The
 * constructor runs start(), which prepares the folder, keys, password file and mailboxes, then
 * writes a configuration and launches the server until it accepts a connection. deliver() and
 * find() bypass IMAP: they write and read the maildir files that the server serves, so a test can
 * compare what a client did with what is stored. mailboxDir() holds the folder layout for both,
 * and it has to agree with mail_location in the configuration. The user and group ids must be set
 * before the first mailbox is made, because the mail tree is handed to them.
 */
#include "DovecotServer.h"

#include "TestAuthority.h"
#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDovecot = QStringLiteral("/usr/sbin/dovecot");

bool writeFile(const QString& path, const QByteArray& data)
{
    // The file is flushed and closed when it goes out of scope, so a configuration written here is
    // complete on disk before the server is launched.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A loopback port nobody listens on right now.
quint16 freePort()
{
    // Port 0 lets the system pick. The probe stops listening on return, so another process may
    // take the port before dovecot binds it; start() makes further attempts for that reason.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Tests only that a TCP connection can be made; no TLS handshake is done. A refusal ends the wait
// early through errorOccurred, so start() can soon ask again.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    bool done = false;
    bool connected = false;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { done = connected = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&] { done = true; });
    waitUntil([&] { return done; }, 2000);
    return connected;
}

void chownTree(const QString& root, uint uid, uint gid)
{
    // When the root itself cannot be handed over, the entries below it are left alone too.
    if (::chown(QFile::encodeName(root).constData(), uid, gid) != 0)
        return;
    // Hidden is needed because mail folders other than INBOX are directories starting with a dot.
    // NoDotAndDotDot keeps the parent directory from being handed over as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        (void)::chown(QFile::encodeName(it.next()).constData(), uid, gid);
}

} // namespace

DovecotServer::DovecotServer(const TestAuthority& certificate)
    : m_dir(QStringLiteral("/tmp/dunmere-imap-XXXXXX"))
{
    // Keeps the outcome of the start: isRunning() does not notice a server that dies later.
    m_running = start(certificate);
}

DovecotServer::~DovecotServer()
{
    // Its shutdown takes a second of waiting for its children; nothing here needs to see it end.
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGTERM);
}

bool DovecotServer::alive() const
{
    // Signal 0 delivers nothing and only checks that the process exists. The pid test comes first
    // because kill() with pid 0 would address the test's own process group.
    return m_pid > 0 && ::kill(pid_t(m_pid), 0) == 0;
}

bool DovecotServer::start(const TestAuthority& certificate)
{
    if (!QFile::exists(kDovecot)) {
        m_problem = QStringLiteral("dovecot is not installed (scripts/install-deps installs dovecot-imapd)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    // Mail processes never run as root: as root the mail belongs to dovecot's own user.
    QString internalUser;
    // As root, the mail gets the ids of the dovecot user. Otherwise the server cannot change
    // users, so everything runs under the ids of the test's own user.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("dovecot");
        if (!pw) {
            m_problem = QStringLiteral("no dovecot user");
            return false;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    } else {
        m_uid = ::geteuid();
        m_gid = ::getegid();
        const passwd* me = ::getpwuid(m_uid);
        // Without a passwd entry the name stays empty, and the configuration then leaves dovecot's
        // default users in place.
        internalUser = me ? QString::fromLocal8Bit(me->pw_name) : QString();
    }

    // The temporary folder is created for its owner alone. When the test runs as root, the mail
    // processes run as another user and could not reach the mail below it without the wider mode.
    const QString root = m_dir.path();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    for (const char* sub : {"run", "state", "mail"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    writeFile(root + QStringLiteral("/server.pem"), certificate.serverPem);
    writeFile(root + QStringLiteral("/server.key"), certificate.serverKeyPem);
    // One line per user: name, colon, password. {PLAIN} tells dovecot that the password is stored
    // unhashed.
    writeFile(root + QStringLiteral("/passwd"),
              (kUser + QStringLiteral(":{PLAIN}") + kPassword + u'\n').toUtf8());
    // Needs m_uid and m_gid from above. These two folders exist from the start, while any other is
    // created by deliver() or by the client under test.
    makeMailbox(QStringLiteral("INBOX"));
    makeMailbox(QStringLiteral("Deleted Messages"));

    // Each attempt picks a new port and rewrites the configuration, since a port found free can be
    // taken before dovecot binds it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        // The placeholders are the folder, port, uid and gid; %u is no placeholder for arg() and
        // reaches dovecot, which puts the user name there. first_valid_uid is lowered to the uid
        // in use because system users often lie below dovecot's default minimum. Port 0 turns the
        // plain imap listener off, leaving imaps alone. The empty chroot settings matter without
        // root, as only root may change the root directory.
        QString config = QStringLiteral(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/log
protocols = imap
listen = 127.0.0.1
first_valid_uid = %3
last_valid_uid = 0
ssl = required
ssl_cert = <%1/server.pem
ssl_key = <%1/server.key
ssl_min_protocol = TLSv1.2
mail_fsync = never
auth_failure_delay = 0
shutdown_clients = yes
passdb {
  driver = passwd-file
  args = %1/passwd
}
userdb {
  driver = static
  args = uid=%3 gid=%4 home=%1/mail/%u
}
mail_location = maildir:%1/mail/%u/Maildir
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = %2
    ssl = yes
  }
  chroot =
}
service anvil {
  chroot =
}
)")
                             .arg(root)
                             .arg(m_port)
                             .arg(m_uid)
                             .arg(m_gid);
        // A server without root rights cannot switch to dovecot's usual internal and login users,
        // so both become the user who runs the test.
        if (!internalUser.isEmpty())
            config +=
                QStringLiteral("default_internal_user = %1\ndefault_login_user = %1\n").arg(internalUser);
        writeFile(root + QStringLiteral("/dovecot.conf"), config.toUtf8());
        chownTree(root + QStringLiteral("/mail"), m_uid, m_gid);

        // With -F dovecot stays in the foreground, so m_pid remains the pid of the server itself.
        // If it went to the background, the started process would exit and alive() would report a
        // dead server.
        QProcess process;
        process.setProgram(kDovecot);
        process.setArguments(
            {QStringLiteral("-F"), QStringLiteral("-c"), root + QStringLiteral("/dovecot.conf")});
        process.setStandardOutputFile(root + QStringLiteral("/output"));
        process.setStandardErrorFile(root + QStringLiteral("/output"));
        if (!process.startDetached(&m_pid)) {
            m_problem = QStringLiteral("dovecot did not start: ") + process.errorString();
            return false;
        }
        // Up once it accepts connections; gone when the port was taken meanwhile (try another). A
        // refused probe is retried after a few milliseconds of event loop: dovecot takes a moment.
        QDeadlineTimer deadline(10000);
        bool up = false;
        // alive() is asked before each probe, so a server that exited, for example over a bad
        // configuration, ends the loop without waiting out the ten seconds.
        while (!deadline.hasExpired() && alive() && !(up = accepts(m_port))) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            waitUntil([&pause] { return !pause.isActive(); });
        }
        if (up)
            return true;
        QFile output(root + QStringLiteral("/output"));
        // Startup errors may come before the log file is open, so both the process output and the
        // log go into the message. The last failed attempt is the one reported.
        m_problem = QStringLiteral("dovecot did not listen: ") +
                    (output.open(QIODevice::ReadOnly) ? QString::fromUtf8(output.readAll()) : QString()) +
                    log();
        // A server that runs but never accepted must go before the next attempt, which uses the
        // same base_dir and state_dir.
        if (alive())
            ::kill(pid_t(m_pid), SIGKILL);
        // Forgets the pid so that the destructor cannot signal an unrelated process that later
        // gets the same number.
        m_pid = 0;
    }
    return false;
}

QString DovecotServer::mailboxDir(const QString& mailbox) const
{
    // INBOX is the maildir itself and the other folders are dot directories inside it: "In Brain"
    // lives in Maildir/.In Brain.
    const QString maildir = m_dir.path() + QStringLiteral("/mail/") + kUser + QStringLiteral("/Maildir");
    return mailbox == QLatin1String("INBOX") ? maildir : maildir + QStringLiteral("/.") + mailbox;
}

void DovecotServer::makeMailbox(const QString& mailbox)
{
    const QString dir = mailboxDir(mailbox);
    // A maildir needs all three directories. mkpath() also succeeds on existing ones, so this may
    // run again for a mailbox that is already there.
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(dir + u'/' + QString::fromLatin1(sub));
    // The empty maildirfolder file marks a directory as a subfolder of a maildir rather than a
    // maildir of its own.
    if (mailbox != QLatin1String("INBOX"))
        writeFile(dir + QStringLiteral("/maildirfolder"), {});
    // New directories belong to the test's user. Under root, dovecot's mail user could not move or
    // rename messages in them without this.
    chownTree(m_dir.path() + QStringLiteral("/mail"), m_uid, m_gid);
}

void DovecotServer::deliver(const QString& messageId, const QString& subject, const QString& mailbox,
                            bool seen)
{
    makeMailbox(mailbox);
    // The three values are filled in by one arg() call, so a percent sign in the subject is not
    // taken for a later placeholder.
    const QByteArray message = QStringLiteral("From: Sender <sender@example.com>\r\n"
                                              "To: %1@example.com\r\n"
                                              "Subject: %2\r\n"
                                              "Message-ID: <%3>\r\n"
                                              "Date: Tue, 15 Dec 2026 09:00:00 +0000\r\n"
                                              "\r\n"
                                              "Hello.\r\n")
                                   .arg(kUser, subject, messageId)
                                   .toUtf8();
    // The counter keeps file names unique within this server: the first message gets M1, the
    // second M2.
    const QString name = QStringLiteral("1800000000.M%1P1.dunmere").arg(++m_delivered);
    // In a maildir, unseen mail waits in new without flags, while cur holds names with a ":2,"
    // suffix, where S means seen.
    const QString path =
        seen ? QString(mailboxDir(mailbox) + QStringLiteral("/cur/") + name + QStringLiteral(":2,S"))
             : QString(mailboxDir(mailbox) + QStringLiteral("/new/") + name);
    writeFile(path, message);
    (void)::chown(QFile::encodeName(path).constData(), m_uid, m_gid);
}

QList<DovecotServer::Copy> DovecotServer::find(const QString& messageId) const
{
    QList<Copy> found;
    const QString maildir = mailboxDir(QStringLiteral("INBOX"));
    const QByteArray needle = "Message-ID: <" + messageId.toUtf8() + ">";
    // Walks INBOX and the dot folders inside it; without Hidden those folders would be skipped. A
    // message that was copied rather than moved shows up once per copy.
    QDirIterator it(maildir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QFileInfo(path).dir().dirName();
        // Passes over files outside cur and new, such as dovecot's indexes and deliveries still in
        // tmp.
        if (folder != QLatin1String("cur") && folder != QLatin1String("new"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(needle))
            continue;
        // Takes the directory above cur or new: for Maildir/.In Brain/cur that is ".In Brain", and
        // dropping the dot gives the mailbox name.
        const QString box = QFileInfo(path).dir().absolutePath().section(u'/', -2, -2);
        Copy copy;
        copy.mailbox = box == QLatin1String("Maildir") ? QStringLiteral("INBOX") : box.mid(1);
        // The flags are what follows ":2,", so a name ending in ":2,ST" gives "ST". S is seen, and
        // T is trashed, which IMAP shows as the \Deleted flag.
        const QString flags = path.section(QStringLiteral(":2,"), 1);
        copy.seen = path.contains(QLatin1String(":2,")) && flags.contains(u'S');
        copy.deleted = path.contains(QLatin1String(":2,")) && flags.contains(u'T');
        found.append(copy);
    }
    return found;
}

QString DovecotServer::log() const
{
    // Gives an empty string when the log cannot be opened, for instance before dovecot has written
    // one.
    QFile file(m_dir.path() + QStringLiteral("/log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
