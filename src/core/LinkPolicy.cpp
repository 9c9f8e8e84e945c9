#include "core/LinkPolicy.h"

#include <QString>

LinkPolicy::Target LinkPolicy::target(const QUrl& url)
{
    if (!url.isValid())
        return Target::none;
    // QUrl keeps schemes in lower case, so "HTTPS:" and "https:" read the same here.
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https")
        return url.host().isEmpty() ? Target::none : Target::browser;
    if (scheme == u"mailto" || scheme == u"tel" || scheme == u"sms" || scheme == u"obsidian")
        return Target::systemHandler;
    return Target::none;
}
