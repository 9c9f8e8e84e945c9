#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QLockFile;
class UnixSocketServer;

// Keeps the app to one running instance per user and brings links to it. The first instance
// claims the inbox and listens on a per-user local socket; a later launch hands its link (or a
// plain "show yourself") to the first one over that socket and exits. A link only ever travels over
// the socket: it is never put on a command line of the long-lived instance, and never logged.
class LinkInbox : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        // This instance is the one that runs; links arrive through the signals.
        primary,
        // Another instance runs and has this launch's link; this one should exit.
        forwarded,
        // Another instance holds the inbox but did not take the message; this one should exit too,
        // rather than run a second copy beside it.
        unreachable,
    };

    // The name is a per-user socket name, or an absolute path (tests).
    explicit LinkInbox(QString name = defaultName(), QObject* parent = nullptr);
    ~LinkInbox() override;

    // Called once at start with this launch's own link, if any. As primary, the own link is
    // delivered through linkReceived right after the caller returns to the event loop.
    // The only call here that waits, briefly, for another process: main() must know at once
    // whether to go on.
    Claim claim(const QUrl& link = {});
    bool isListening() const;

    // Hands a link to the instance that holds the inbox of that name, for another program of ours
    // (the widget host) that has a link for the app. False when no instance takes it: none runs,
    // or it did not answer within a second. Waits on the socket: call it off the main thread.
    static bool deliver(const QUrl& link, const QString& name = defaultName());

    // The first `tarnvales:` link among a command line's arguments (the program name excluded).
    static QUrl linkFromArguments(const QStringList& arguments);
    static QString defaultName();

Q_SIGNALS:
    void linkReceived(const QUrl& link);
    // A later launch without a link: the user wants to see the app.
    void activateRequested();

private:
    bool forward(const QString& path, const QUrl& link);
    void receive(const QByteArray& message);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    // Declared after the lock, so ended before it: the socket file goes while the inbox is still ours.
    std::unique_ptr<UnixSocketServer> m_server;
};
