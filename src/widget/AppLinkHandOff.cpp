#include "widget/AppLinkHandOff.h"

#include "platform/AppPaths.h"
#include "platform/LinkInbox.h"
#include "platform/OffThread.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

namespace AppLinkHandOff {

namespace {

bool startApp(const QUrl& link)
{
    for (const QString& program : appCandidates(AppPaths::executableDir())) {
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable())
            continue;
        // The link is the only argument; the app forwards it to an instance that started meanwhile.
        if (QProcess::startDetached(info.absoluteFilePath(), {link.toString(QUrl::FullyEncoded)}))
            return true;
    }
    return false;
}

} // namespace

QStringList appCandidates(const QString& hostDir)
{
    return {QDir::cleanPath(hostDir + QStringLiteral("/Dunmere")),
            QDir::cleanPath(hostDir + QStringLiteral("/../app/Dunmere"))};
}

void open(const QUrl& link, QObject* context, std::function<void(Outcome)> done, const QString& inbox)
{
    const QString name = inbox.isEmpty() ? LinkInbox::defaultName() : inbox;
    // Connecting may wait up to a second on an app that does not answer: never on the host's
    // windows.
    OffThread::run(
        context, [link, name] { return LinkInbox::deliver(link, name); },
        [link, done = std::move(done)](bool delivered) {
            if (delivered)
                done(Outcome::delivered);
            else if (startApp(link))
                done(Outcome::started);
            else if (UrlOpener::shared().openUrl(link))
                done(Outcome::desktop);
            else
                done(Outcome::nothing);
        });
}

QString failureText()
{
    return QStringLiteral("Dunmere isn't running and couldn't be started.");
}

} // namespace AppLinkHandOff
