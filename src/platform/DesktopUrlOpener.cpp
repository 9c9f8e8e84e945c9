#include "platform/DesktopUrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <gio/gio.h>

namespace {
Q_LOGGING_CATEGORY(lcOpener, "dunmere.opener")

// GIO's choice of default application, resolved on first use: linked, GIO and GObject would be
// mapped on every start, for a call that most sessions never make.
struct Gio
{
    decltype(&g_app_info_get_default_for_type) defaultForType = nullptr;
    decltype(&g_app_info_launch) launch = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) freeError = nullptr;

    static const Gio* loaded()
    {
        static const Gio gio = [] {
            Gio made;
            // Never unloaded: GIO keeps types registered for the life of the process.
            QLibrary library(QStringLiteral("gio-2.0"), 0);
            if (!library.load()) {
                qCWarning(lcOpener) << "No default applications: GIO could not be loaded.";
                return made;
            }
            // Symbols of the libraries GIO stands on (GObject, GLib) resolve through it.
            made.defaultForType = reinterpret_cast<decltype(defaultForType)>(
                library.resolve("g_app_info_get_default_for_type"));
            made.launch = reinterpret_cast<decltype(launch)>(library.resolve("g_app_info_launch"));
            made.unref = reinterpret_cast<decltype(unref)>(library.resolve("g_object_unref"));
            made.freeError = reinterpret_cast<decltype(freeError)>(library.resolve("g_error_free"));
            return made;
        }();
        const bool complete = gio.defaultForType && gio.launch && gio.unref && gio.freeError;
        return complete ? &gio : nullptr;
    }
};

} // namespace

DesktopUrlOpener::DesktopUrlOpener(QObject* parent) : UrlOpener(parent) {}

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // xdg-open reports nothing back once started: for a scheme of a program rather than the web
    // or a file, ask first whether the desktop has an application for it, so that a caller can
    // say that nothing opened the link.
    const QString scheme = url.scheme().toLower();
    const bool common = scheme.isEmpty() || scheme == QLatin1String("http") ||
                        scheme == QLatin1String("https") || scheme == QLatin1String("file");
    if (const Gio* gio = common ? nullptr : Gio::loaded()) {
        GAppInfo* app = gio->defaultForType(("x-scheme-handler/" + scheme).toUtf8().constData(), FALSE);
        if (!app)
            return false;
        gio->unref(app);
    }
    return QDesktopServices::openUrl(url);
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
    const Gio* gio = Gio::loaded();
    if (!gio)
        return false;
    GAppInfo* app = gio->defaultForType(mimeType.toUtf8().constData(), FALSE);
    if (!app)
        return false;
    GError* error = nullptr;
    const bool started = gio->launch(app, nullptr, nullptr, &error);
    if (error)
        gio->freeError(error);
    gio->unref(app);
    return started;
}
