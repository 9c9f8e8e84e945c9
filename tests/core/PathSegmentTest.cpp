/*
 * Checks that an id is encoded as a single URL path segment, or turned down, and that the encoding
 * passes through HomeBase::url unchanged.
 */
#include "core/PathSegment.h"

#include "core/HomeBase.h"

#include <gtest/gtest.h>

TEST(PathSegmentTest, EncodesAnIdAsOneSegment)
{
    // A slash inside an id is encoded, but a piece between slashes that is exactly one or two dots
    // is refused; "..." and "a..b" are ordinary text. Other characters are encoded as UTF-8 bytes,
    // so é becomes %C3%A9. Control characters are refused, including 0x7f and 0x85.
    const struct
    {
        QString id;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("abc-123_X.y~"), QStringLiteral("abc-123_X.y~")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("team/notes"), QStringLiteral("team%2Fnotes")},
        {QStringLiteral("a?b#c%d"), QStringLiteral("a%3Fb%23c%25d")},
        {QStringLiteral("mail:me@x;v=1+2,(ok)!$&'*"), QStringLiteral("mail:me@x;v=1+2,(ok)!$&'*")},
        {QStringLiteral("café"), QStringLiteral("caf%C3%A9")},
        {QStringLiteral("..."), QStringLiteral("...")},
        {QStringLiteral("a..b"), QStringLiteral("a..b")},
        {QString(), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("../admin"), std::nullopt},
        {QStringLiteral("a/./b"), std::nullopt},
        {QStringLiteral("a/.."), std::nullopt},
        {QStringLiteral("line\nbreak"), std::nullopt},
        {QStringLiteral("tab\t"), std::nullopt},
        {QString(QChar(0x7f)), std::nullopt},
        {QString(QChar(0x85)), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathSegment::encode(c.id), c.expected) << c.id.toStdString();
        EXPECT_EQ(PathSegment::isAcceptable(c.id), c.expected.has_value()) << c.id.toStdString();
    }
}

TEST(PathSegmentTest, EncodedSlashSurvivesTheAddressBuilder)
{
    HomeBase base;
    base.host = QStringLiteral("127.0.0.1");
    // The slash must stay %2F: decoded it would split the id into two segments, and encoded again
    // it would become %252F.
    const std::optional<QUrl> url =
        base.url(QStringLiteral("/connectors/") + *PathSegment::encode(QStringLiteral("a/b c")) +
                 QStringLiteral("/login"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toEncoded(), QByteArray("http://127.0.0.1:8788/connectors/a%2Fb%20c/login"));
}
