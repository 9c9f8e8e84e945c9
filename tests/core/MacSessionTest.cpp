/*
 * Checks how a session is read from JSON and how its updated text becomes a date. Reading is
 * strict about fields and types, while a bad date text still reads and turns into the distant past
 * when asked for. Parsed dates are remembered by text for the whole process, so the tests compare
 * parse counts as differences and also ask from several threads at once.
 */
#include "core/MacSession.h"

#include "core/Json.h"
#include "core/WireTime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
MacSession withUpdated(const QString& updated)
{
    MacSession s;
    s.updated = updated;
    return s;
}
} // namespace

TEST(MacSession, Reads)
{
    const auto s = MacSession::fromJson(
        Json::parseObject(
            QByteArray(R"({"sessionId":"x","title":"t","cwd":"/c","folder":"c","updated":"u","inUse":true})"))
            .value());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->inUse);
    // An absent kind is allowed and stays unset, whereas the objects below fail for an inUse that
    // is a string and for a missing folder.
    EXPECT_EQ(s->kind, std::nullopt);
    EXPECT_FALSE(MacSession::fromJson(
        Json::parseObject(
            QByteArray(
                R"({"sessionId":"x","title":"t","cwd":"/c","folder":"c","updated":"u","inUse":"yes"})"))
            .value()));
    EXPECT_FALSE(MacSession::fromJson(
        Json::parseObject(
            QByteArray(R"({"sessionId":"x","title":"t","cwd":"/c","updated":"u","inUse":true})"))
            .value()));
}

TEST(MacSession, UpdatedDateNeedsFractionalSeconds)
{
    struct Case
    {
        const char* text;
        qint64 expectedMs; // -1: the distant past
    };
    // The first four texts name one instant: 10:15:30.250 at +01:00 and 08:45:30.25 at -00:30 are
    // both 09:15:30.250 UTC, and digits past the milliseconds are cut off, not rounded. A missing
    // fraction, a space for the T, 30 February or a missing zone makes the text unreadable.
    const Case cases[] = {
        {"2026-03-01T09:15:30.250Z", 1772356530250},
        {"2026-03-01T10:15:30.250+01:00", 1772356530250},
        {"2026-03-01T08:45:30.25-00:30", 1772356530250},
        {"2026-03-01T09:15:30.250999Z", 1772356530250},
        {"2026-03-01T09:15:30Z", -1},
        {"2026-03-01 09:15:30.250Z", -1},
        {"2026-02-30T09:15:30.250Z", -1},
        {"2026-03-01T09:15:30.250", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        const QDateTime d = withUpdated(QString::fromLatin1(c.text)).updatedDate();
        if (c.expectedMs < 0)
            EXPECT_EQ(d, WireTime::distantPast()) << c.text;
        else
            EXPECT_EQ(d.toMSecsSinceEpoch(), c.expectedMs) << c.text;
    }
    // The bound lies about 1,965 years before 1970, so unreadable dates sort before any realistic
    // one.
    EXPECT_LT(WireTime::distantPast(), QDateTime::fromMSecsSinceEpoch(-62'000'000'000'000LL, Qt::UTC));
}

TEST(MacSession, EachTextIsParsedOnce)
{
    // Texts no earlier test of this process has asked for.
    static int round = 0;
    // Counting up gives new texts when the test is repeated in one process; the first round asks
    // for .001.
    ++round;
    const QString text = QStringLiteral("2031-07-04T12:00:00.%1Z").arg(round, 3, 10, QLatin1Char('0'));
    const QString junk = QStringLiteral("junk-%1").arg(round);
    const qint64 before = MacSession::updatedDateParseCount();
    const QDateTime first = withUpdated(text).updatedDate();
    EXPECT_EQ(withUpdated(text).updatedDate(), first);
    EXPECT_EQ(MacSession::updatedDateParseCount(), before + 1);

    // Unparseable texts are remembered too.
    withUpdated(junk).updatedDate();
    withUpdated(junk).updatedDate();
    EXPECT_EQ(MacSession::updatedDateParseCount(), before + 2);
}

// The 4,000 texts all differ: two equal ones would need thread numbers a multiple of 60 apart. The
// threads therefore compete to store new dates instead of reading one stored date.
TEST(MacSession, UpdatedDateIsSafeFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                const QString text = QStringLiteral("2030-01-01T00:00:%1.%2Z")
                                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                                         .arg((i + t) % 1000, 3, 10, QLatin1Char('0'));
                const QDateTime d = withUpdated(text).updatedDate();
                EXPECT_EQ(d.date(), QDate(2030, 1, 1));
            }
        });
    }
    for (auto& th : threads)
        th.join();
}
