#pragma once

#include "core/StringEnum.h"
#include "panes/WebAddress.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Where a tapped web link opens: ask each time, the app's own preview pane, or Edge.
enum class LinkBrowser
{
    ask,
    app,
    edge,
};
template <> struct EnumNames<LinkBrowser>
{
    static constexpr std::array<const char*, 3> names{"ask", "app", "edge"};
};

// The synced preference behind LinkBrowser, and what the settings sheet shows of it.
class LinkBrowserSetting
{
public:
    LinkBrowserSetting() = delete;

    // The synced preference key, "links.browser.v2".
    static QString key();
    // Read afresh on every call: "app" and "edge" choose those; anything else, or nothing, or a
    // value that is not text, is ask.
    static LinkBrowser current();
    // Writes the choice as its word through the synced preferences.
    static void set(LinkBrowser browser);

    // The settings picker: its label, the title of each choice (all cases in order) and its footer.
    static QString pickerLabel();
    static QString title(LinkBrowser browser);
    static QString footer();
};

// Opens a link in Edge when Edge is installed, else in the default browser. Links that are not web
// addresses go to the desktop's handler for their scheme. Everything passes the app's link policy
// first: a link the policy refuses (a local file, a script, our own scheme, an unknown scheme) is
// not opened at all. The outcome is not reported.
void openInEdge(const QUrl& url);

// A link from outside the app opened without asking: a web address goes to Edge when that is the
// chosen browser and to the default browser otherwise; mail, phone, text and notes links go to the
// desktop's handler; anything the link policy refuses is not opened. False when nothing was opened.
bool openExternalLink(const QUrl& url);
