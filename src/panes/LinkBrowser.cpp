#include "panes/LinkBrowser.h"

#include "core/CloudPrefs.h"
#include "core/LinkPolicy.h"
#include "platform/UrlOpener.h"

#include <QVariant>

QString LinkBrowserSetting::key()
{
    return QStringLiteral("links.browser.v2");
}

LinkBrowser LinkBrowserSetting::current()
{
    const QVariant stored = CloudPrefs::value(key());
    const QString word = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (word == u"app")
        return LinkBrowser::app;
    if (word == u"edge")
        return LinkBrowser::edge;
    return LinkBrowser::ask;
}

void LinkBrowserSetting::set(LinkBrowser browser)
{
    CloudPrefs::set(toString(browser), key());
}

QString LinkBrowserSetting::pickerLabel()
{
    return QStringLiteral("Open links in");
}

QString LinkBrowserSetting::title(LinkBrowser browser)
{
    switch (browser) {
    case LinkBrowser::ask:
        return QStringLiteral("Ask each time");
    case LinkBrowser::app:
        return QStringLiteral("In-app browser");
    case LinkBrowser::edge:
        return QStringLiteral("Edge");
    }
    return {};
}

QString LinkBrowserSetting::footer()
{
    return QStringLiteral("Applies to every chat. Ask shows a popup each time you click a link.");
}

void openInEdge(const QUrl& url)
{
    UrlOpener& opener = UrlOpener::shared();
    switch (LinkPolicy::target(url)) {
    case LinkPolicy::Target::none:
        return;
    case LinkPolicy::Target::systemHandler:
        opener.openUrl(url);
        return;
    case LinkPolicy::Target::browser:
        // Edge is a program of its own here, started with the address as its argument; without it
        // the user still gets the page, in whatever browser the desktop prefers.
        if (opener.isInstalled(UrlOpener::Browser::edge) &&
            opener.openInBrowser(UrlOpener::Browser::edge, url))
            return;
        opener.openUrl(url);
        return;
    }
}

bool openExternalLink(const QUrl& url)
{
    const LinkPolicy::Target target = LinkPolicy::target(url);
    if (target == LinkPolicy::Target::none)
        return false;
    if (target == LinkPolicy::Target::browser && LinkBrowserSetting::current() == LinkBrowser::edge) {
        openInEdge(url);
        return true;
    }
    return UrlOpener::shared().openUrl(url);
}
