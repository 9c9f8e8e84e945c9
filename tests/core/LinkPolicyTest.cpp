/*
 * Checks with one table where a link may be opened: in the browser, by the system's handler for
 * its scheme, or nowhere.
 */
#include "core/LinkPolicy.h"

#include <gtest/gtest.h>

TEST(LinkPolicyTest, OnlyKnownSchemesLeaveTheApp)
{
    using Target = LinkPolicy::Target;
    // The web schemes need a host as well, and a scheme in capitals counts the same. The app's own
    // pairing scheme is turned down here, along with files, scripts and inline data.
    const struct
    {
        const char* link;
        Target target;
    } cases[] = {
        {"https://example.com/page?q=1#top", Target::browser},
        {"http://example.com", Target::browser},
        {"HTTPS://Example.COM/", Target::browser},
        {"https:///no-host", Target::none},
        {"http:relative", Target::none},
        {"mailto:ada@example.com", Target::systemHandler},
        {"tel:+441234567", Target::systemHandler},
        {"sms:+441234567", Target::systemHandler},
        {"obsidian://open?vault=Notes", Target::systemHandler},
        {"file:///etc/passwd", Target::none},
        {"javascript:alert(1)", Target::none},
        {"data:text/html,<b>x</b>", Target::none},
        {"tarnvales://pair?name=x&relay=r&id=i&token=t", Target::none},
        {"ftp://example.com/file", Target::none},
        {"smb://server/share", Target::none},
        {"/usr/bin/true", Target::none},
        {"", Target::none},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.link));
        EXPECT_EQ(LinkPolicy::target(url), c.target) << c.link;
        // The yes-or-no answer must agree with the target for each link.
        EXPECT_EQ(LinkPolicy::mayOpen(url), c.target != Target::none) << c.link;
    }
}
