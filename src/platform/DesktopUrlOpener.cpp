#include "platform/DesktopUrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gio/gio.h>

DesktopUrlOpener::DesktopUrlOpener(QObject* parent) : UrlOpener(parent) {}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void DesktopUrlOpener::revealFile(const QString& path)
{
    const QFileInfo info(path);
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        if (watcher->isError())
            openUrl(folder);
    });
}

QString DesktopUrlOpener::browserExecutable(Browser browser)
{
    switch (browser) {
    case Browser::edge:
        for (const QString& name :
             {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")}) {
            const QString found = QStandardPaths::findExecutable(name);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    return {};
}

bool DesktopUrlOpener::isInstalled(Browser browser) const
{
    return !browserExecutable(browser).isEmpty();
}

bool DesktopUrlOpener::openInBrowser(Browser browser, const QUrl& url)
{
    // An http(s) address can never be read as one of the browser's own options.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString program = browserExecutable(browser);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}

bool DesktopUrlOpener::openDefaultApplication(const QString& mimeType)
{
    GAppInfo* app = g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE);
    if (!app)
        return false;
    GError* error = nullptr;
    const bool started = g_app_info_launch(app, nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(app);
    return started;
}
