/*
 * Checks the mission records on their own, with no store or server: the line a job shows for its
 * state, and what the decoders accept. Decoding turns JSON bytes into an optional record, which
 * stays empty when a required member is missing or has the wrong type. Members that may be absent
 * come out as empty optionals, so absent and zero stay distinct.
 */
#include "mission/MissionDraft.h"
#include "mission/MissionJob.h"
#include "mission/MissionThread.h"
#include "mission/TriagePlan.h"

#include <gtest/gtest.h>

namespace {

// Fills in only what the toast cases vary, with a fixed id; the other fields keep their defaults.
// Leaving out waitS makes a job without a wait, which is not the same as a wait of 0.
MissionJob recordJob(const QString& label, const QString& state, bool billed = false,
                     const QString& detail = {}, std::optional<qint64> waitS = std::nullopt)
{
    MissionJob j;
    j.id = QStringLiteral("j1");
    j.label = label;
    j.state = state;
    j.billed = billed;
    j.detail = detail;
    j.waitS = waitS;
    return j;
}

} // namespace

TEST(MissionRecordsTest, TheToastLineFollowsTheState)
{
    // A waiting job without waitS reads 4 s, but a given 0 stays 0. Billing changes the wording
    // for running and undone jobs. States match by exact case, and one that is not known, such as
    // "queued" or "Failed", reads as failed.
    const struct
    {
        MissionJob job;
        const char* line;
    } cases[] = {
        {recordJob("archive", "waiting"), "Archive in 4 s"},
        {recordJob("archive", "waiting", false, {}, 0), "Archive in 0 s"},
        {recordJob("add to calendar", "running", true), "Add To Calendar running (Claude)\u2026"},
        {recordJob("ADD TO CALENDAR", "running", false), "Add To Calendar sent"},
        {recordJob("archive", "done"), "Archive done"},
        {recordJob("triage", "undone", true), "Triage cancelled"},
        {recordJob("archive", "undone", false), "Archive undone"},
        {recordJob("archive", "failed"), "Archive failed"},
        {recordJob("archive", "failed", false, "no such message"), "Archive failed: no such message"},
        {recordJob("archive", "Failed", false, "x"), "Archive failed: x"},
        {recordJob("archive", "queued"), "Archive failed"},
    };
    // The expected lines are read as UTF-8 because one of them ends in an ellipsis character.
    for (const auto& c : cases)
        EXPECT_EQ(c.job.line(), QString::fromUtf8(c.line)) << c.line;
}

TEST(MissionRecordsTest, JobsDraftsAndPlansDecodeStrictly)
{
    // The %1 sits just before the closing brace, so an extra member must bring its own leading
    // comma.
    const char* jobBody =
        R"({"id":"j1","script":"s","text":"t","label":"l","billed":false,"hides":true,"undoable":true,"state":"running","detail":""%1})";
    const auto jobWith = [&](const char* extra) {
        return QString::fromLatin1(jobBody).arg(QLatin1StringView(extra)).toUtf8();
    };
    EXPECT_FALSE(MissionJob::decode(jobWith(""))->waitS);
    EXPECT_FALSE(MissionJob::decode(jobWith(R"(,"waitS":null)"))->waitS);
    EXPECT_EQ(MissionJob::decode(jobWith(R"(,"waitS":6)"))->waitS, 6);
    // A wait given as a string rejects the whole job; it is not converted or dropped.
    EXPECT_FALSE(MissionJob::decode(jobWith(R"(,"waitS":"6")")));
    EXPECT_FALSE(MissionJob::decode(
        R"({"id":"j1","script":"s","text":"t","label":"l","billed":false,"hides":true,"undoable":true,"state":"running"})"));
    // An unknown member is ignored and leaves the records equal, whereas a wait of 0 differs from
    // no wait.
    EXPECT_EQ(*MissionJob::decode(jobWith("")), *MissionJob::decode(jobWith(R"(,"other":1)")));
    EXPECT_NE(*MissionJob::decode(jobWith("")), *MissionJob::decode(jobWith(R"(,"waitS":0)")));

    const std::optional<MissionDraft> draft = MissionDraft::decode(
        R"({"kind":"email","account":"gmail","to":"a@b","subject":"Re: x","body":"Hi","inReplyTo":"<m@x>"})");
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->refs);
    EXPECT_FALSE(draft->personal);
    EXPECT_FALSE(MissionDraft::decode(
        R"({"kind":"email","account":"gmail","to":"a@b","subject":"Re: x","body":"Hi"})"));
    // Empty strings are present values, but a number among the refs is of the wrong type.
    EXPECT_FALSE(MissionDraft::decode(
        R"({"kind":"email","account":"gmail","to":"a@b","subject":"","body":"","inReplyTo":"","refs":[1]})"));

    const std::optional<TriagePlan> plan = TriagePlan::decode(
        R"({"title":"File it","what":"Moves it","kind":"area","home":"Home","homePath":"2 Areas/Home.md"})");
    ASSERT_TRUE(plan);
    // The payload may be absent, but a plan without homePath is refused.
    EXPECT_FALSE(plan->payload);
    EXPECT_FALSE(TriagePlan::decode(R"({"title":"File it","what":"Moves it","kind":"area","home":"Home"})"));

    const std::optional<MissionThread> thread = MissionThread::decode(
        R"({"kind":"text","messages":[{"me":true,"when":"9:00","text":"hi","photos":[3]}],"body":""})");
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->messages.first().photos, (QList<qint64>{3}));
    // One malformed message rejects the whole thread, so no shortened conversation comes back.
    EXPECT_FALSE(
        MissionThread::decode(R"({"kind":"text","messages":[{"me":true,"when":9,"text":"hi"}],"body":""})"));
}
