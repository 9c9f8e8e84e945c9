#pragma once

#include "phone/MailError.h"
#include "phone/MailTask.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TlsConnection;

// One session with one IMAP server over TLS: tagged commands one at a time, reply lines with their
// literals folded in, the tagged completion, and a watchdog that bounds the whole session. It knows
// nothing of mailboxes or accounts: the mail actions drive it, and a session serves one action and
// is never reused. Main thread; every operation is awaited before the next starts.
class IMAP : public QObject
{
    Q_OBJECT
public:
    // How long a whole session may take, from connecting to the logout.
    static constexpr Scheduler::Ms kWatchdog{25'000};
    // A reply line (literals included) or one literal longer than this ends the session: a server
    // may not make us hold unbounded memory.
    static constexpr qsizetype kMaximumLine = 8 * 1024 * 1024;
    // The untagged lines one command may gather, in characters with their line ends: a server that
    // keeps sending them ends the session instead of filling memory.
    static constexpr qsizetype kMaximumReply = 2 * kMaximumLine;
    static constexpr qsizetype kReceiveChunk = 65536;

    explicit IMAP(std::unique_ptr<TlsConnection> connection, QObject* parent = nullptr);
    ~IMAP() override;

    // Sets up the connection: ready, the connection's own error, or closed when the session was
    // ended before the connection was ready.
    MailTask<MailDone> open();
    // Sends "<tag> <command>" and returns every line before the tagged completion; a completion
    // other than OK fails with refused and the completion text, more than kMaximumReply of lines
    // with closed.
    MailTask<MailResult<QStringList>> send(const QString& command);
    // The next reply line without its line end, literals folded in.
    MailTask<MailResult<QString>> readLine();
    // The next chunk from the connection, possibly empty.
    MailTask<MailResult<QByteArray>> receive();
    // "UID SEARCH <criteria>": the identifiers of the "* SEARCH" lines, in the server's order.
    MailTask<MailResult<QList<quint64>>> uidSearch(const QString& criteria);

    // The IMAP quoted string of a text, or nothing for text that a quoted string cannot carry:
    // CR, LF, NUL, or 8-bit characters (which would have to go raw).
    static std::optional<QString> quoted(const QString& text);

    // The watchdog ends the session after kWatchdog: a pending read or write fails, and a reader
    // that finds no whole line fails with timeout.
    void startWatchdog();
    // Ends the session: stops the watchdog, marks it cancelled and cancels the connection.
    void end();
    bool isCancelled() const { return m_cancelled; }

private:
    // send() without its log line.
    MailTask<MailResult<QStringList>> exchange(const QString& command);
    // Takes one line off the front of the buffer, or nothing when no CR LF is there yet.
    std::optional<QByteArray> takeLine();

    std::unique_ptr<TlsConnection, void (*)(TlsConnection*)> m_connection;
    QByteArray m_buffer;
    // How far the buffer is known to hold no line end, so a long line is not searched again from
    // its start for every chunk.
    qsizetype m_scanned = 0;
    qint64 m_tag = 0;
    bool m_cancelled = false;
    Scheduler::TimerId m_watchdog = 0;
};
