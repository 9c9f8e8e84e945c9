#pragma once

#include <QUrl>

// Decides where a link that came from outside the app may go. Replies, mail, feed rows, terminal
// output and pages can hold any address at all, so only a short list of schemes ever leaves the
// app: web addresses go to the browser, a few well-known schemes to the desktop's own handler, and
// everything else (local files, scripts, data, our own scheme, unknown schemes) is not opened.
class LinkPolicy
{
public:
    enum class Target
    {
        // http and https, with a host: the chosen browser.
        browser,
        // mailto, tel, sms and obsidian: the desktop's handler for the scheme.
        systemHandler,
        // Not opened.
        none,
    };

    static Target target(const QUrl& url);
    static bool mayOpen(const QUrl& url) { return target(url) != Target::none; }
};
