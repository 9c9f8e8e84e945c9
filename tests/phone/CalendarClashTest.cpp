#include "phone/CalendarClash.h"

#include "support/CalendarFixture.h"
#include "support/MemoryDeviceCalendar.h"
#include "phone/DevicePhoneCalendar.h"
#include "platform/VdirDeviceCalendar.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

using Availability = DeviceCalendar::Availability;

class CalendarClashTest : public CalendarFixture
{
protected:
    CalendarClashTest()
    {
        calendar.calendarList = {
            {QStringLiteral("work"), QStringLiteral("Work"), DeviceCalendar::SourceType::calDAV,
             QStringLiteral("Work"), false},
            {QStringLiteral("bday"),
             QStringLiteral("Birthdays"),
             DeviceCalendar::SourceType::birthdays,
             {},
             true},
        };
    }

    void add(const QString& title, const QDateTime& start, const QDateTime& end,
             Availability availability = Availability::busy, bool allDay = false,
             const QString& calendarId = QStringLiteral("work"))
    {
        DeviceCalendar::Event event;
        event.title = title;
        event.start = start;
        event.end = end;
        event.allDay = allDay;
        event.availability = availability;
        event.calendarIdentifier = calendarId;
        event.calendarTitle =
            calendarId == QLatin1String("work") ? QStringLiteral("Work") : QStringLiteral("Birthdays");
        calendar.eventList.append(event);
    }
    void addAllDay(const QString& title, const QDate& day, const QString& calendarId = QStringLiteral("work"))
    {
        add(title, local(day.year(), day.month(), day.day()),
            local(day.addDays(1).year(), day.addDays(1).month(), day.addDays(1).day()), Availability::busy,
            true, calendarId);
    }

    std::optional<PhoneCalendar::Clash> check(const QString& text)
    {
        return CalendarClash::check(
            Mission::Chip{QStringLiteral("Add"), QStringLiteral("brain-calendar-add"), text}, calendar,
            calendar.kept());
    }

    MemoryDeviceCalendar calendar;
};

TEST_F(CalendarClashTest, ASimilarTitleAtThatTimeIsADuplicate)
{
    add(QStringLiteral("Dentist check"), local(2026, 12, 15, 14, 30), local(2026, 12, 15, 15, 0));
    const auto clash = check(QStringLiteral("Dentist|2026-12-15 14:00"));
    ASSERT_TRUE(clash.has_value());
    EXPECT_TRUE(clash->duplicate);
    EXPECT_EQ(clash->title, QStringLiteral("Already on your calendar"));
    EXPECT_EQ(clash->detail,
              QStringLiteral("Dentist check (2:30p\u20133:00p, Work) is already there. Add it again?"));
    EXPECT_EQ(clash->chip.text, QStringLiteral("Dentist|2026-12-15 14:00"));
    EXPECT_FALSE(clash->id.isNull());
}

TEST_F(CalendarClashTest, ABusyOverlapIsAConflict)
{
    add(QStringLiteral("Team call"), local(2026, 12, 15, 14, 30), local(2026, 12, 15, 15, 0));
    const auto clash = check(QStringLiteral("Dentist|2026-12-15 14:00"));
    ASSERT_TRUE(clash.has_value());
    EXPECT_FALSE(clash->duplicate);
    EXPECT_EQ(clash->title, QStringLiteral("Calendar conflict"));
    EXPECT_EQ(clash->detail,
              QStringLiteral("2:00p\u20133:00p overlaps:\nTeam call (2:30p\u20133:00p, Work)\n\n"
                             "Add it anyway?"));
}

TEST_F(CalendarClashTest, TouchingFreeAllDayAndBirthdayEventsDoNotClash)
{
    add(QStringLiteral("Before"), local(2026, 12, 15, 13, 0), local(2026, 12, 15, 14, 0));
    add(QStringLiteral("After"), local(2026, 12, 15, 15, 0), local(2026, 12, 15, 16, 0));
    add(QStringLiteral("Focus"), local(2026, 12, 15, 14, 0), local(2026, 12, 15, 15, 0), Availability::free);
    addAllDay(QStringLiteral("Dentist week"), QDate(2026, 12, 15));
    addAllDay(QStringLiteral("Dentist birthday"), QDate(2026, 12, 15), QStringLiteral("bday"));
    add(QStringLiteral("Dentist party"), local(2026, 12, 15, 14, 0), local(2026, 12, 15, 15, 0),
        Availability::busy, false, QStringLiteral("bday"));
    EXPECT_FALSE(check(QStringLiteral("Dentist|2026-12-15 14:00")).has_value());

    add(QStringLiteral("Maybe"), local(2026, 12, 15, 14, 15), local(2026, 12, 15, 14, 45),
        Availability::tentative);
    const auto tentative = check(QStringLiteral("Dentist|2026-12-15 14:00"));
    ASSERT_TRUE(tentative.has_value());
    EXPECT_FALSE(tentative->duplicate);
}

TEST_F(CalendarClashTest, AllDayProposalsOnlyMeetAllDayDuplicates)
{
    add(QStringLiteral("Conference"), local(2026, 12, 15, 9, 0), local(2026, 12, 15, 17, 0));
    EXPECT_FALSE(check(QStringLiteral("Conference|2026-12-15")).has_value());
    addAllDay(QStringLiteral("Berlin conference"), QDate(2026, 12, 15));
    const auto clash = check(QStringLiteral("Conference day|2026-12-15"));
    ASSERT_TRUE(clash.has_value());
    EXPECT_TRUE(clash->duplicate);
    EXPECT_EQ(clash->detail,
              QStringLiteral("Berlin conference (all day, Work) is already there. Add it again?"));
}

TEST_F(CalendarClashTest, TheEndPartSetsTheWindow)
{
    add(QStringLiteral("Late"), local(2026, 12, 15, 15, 15), local(2026, 12, 15, 15, 45));
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("15:30"), QStringLiteral("2:00p\u20133:30p")},
        {QStringLiteral("2026-12-15 15:30"), QStringLiteral("2:00p\u20133:30p")},
        {QStringLiteral(" 15:30\t"), QStringLiteral("2:00p\u20133:30p")},
    };
    for (const auto& [end, window] : cases) {
        const auto clash = check(QStringLiteral("Gym|2026-12-15T14:00|") + end);
        ASSERT_TRUE(clash.has_value()) << end.toStdString();
        EXPECT_TRUE(clash->detail.startsWith(window + QStringLiteral(" overlaps:")))
            << clash->detail.toStdString();
    }
    // Backwards, impossible or unreadable ends fall back to one hour, which misses 15:15.
    for (const QString& end :
         {QStringLiteral("13:00"), QStringLiteral("25:00"), QStringLiteral("soon"), QStringLiteral("1:2:3")})
        EXPECT_FALSE(check(QStringLiteral("Gym|2026-12-15 14:00|") + end).has_value()) << end.toStdString();
}

TEST_F(CalendarClashTest, ManyBusyEventsListThreeAndCountTheRest)
{
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("Meeting %1").arg(5 - i), local(2026, 12, 15, 14, 50 - i * 10),
            local(2026, 12, 15, 16, 0));
    const auto clash = check(QStringLiteral("Go to the gym|2026-12-15 14:00|16:00"));
    ASSERT_TRUE(clash.has_value());
    EXPECT_FALSE(clash->duplicate); // "Go to the gym" has no significant word that "Meeting" shares
    EXPECT_EQ(clash->detail, QStringLiteral("2:00p\u20134:00p overlaps:\n"
                                            "Meeting 1 (2:10p\u20134:00p, Work)\n"
                                            "Meeting 2 (2:20p\u20134:00p, Work)\n"
                                            "Meeting 3 (2:30p\u20134:00p, Work)\n+2 more\n\nAdd it anyway?"));
}

TEST_F(CalendarClashTest, StopWordsAndShortWordsNeverMakeADuplicate)
{
    add(QStringLiteral("Confirm this today"), local(2026, 12, 15, 14, 0), local(2026, 12, 15, 15, 0));
    const auto clash = check(QStringLiteral("Please confirm this today|2026-12-15 14:00"));
    ASSERT_TRUE(clash.has_value());
    EXPECT_FALSE(clash->duplicate);
    EXPECT_EQ(CalendarClash::titleWords(QStringLiteral("Go to the gym")), QSet<QString>{});
    EXPECT_EQ(CalendarClash::titleWords(QStringLiteral("Zahnarzt-Termin: Café 2026")),
              (QSet<QString>{QStringLiteral("zahnarzt"), QStringLiteral("termin"), QStringLiteral("café"),
                             QStringLiteral("2026")}));
}

TEST_F(CalendarClashTest, UnreadableChipsGiveNothing)
{
    add(QStringLiteral("Dentist"), local(2026, 12, 15, 14, 0), local(2026, 12, 15, 15, 0));
    for (const QString& text :
         {QStringLiteral("Dentist"), QStringLiteral("Dentist|tomorrow"),
          QStringLiteral("Dentist|15.12.2026 14:00"), QStringLiteral("Dentist|\n2026-12-15")})
        EXPECT_FALSE(check(text).has_value()) << text.toStdString();
    EXPECT_EQ(CalendarClash::parseClock(QStringLiteral("9:05")), (std::pair{9, 5}));
    EXPECT_EQ(CalendarClash::parseClock(QStringLiteral("::9:x:05")), (std::pair{9, 5}));
    EXPECT_FALSE(CalendarClash::parseClock(QStringLiteral("9:60")).has_value());
    EXPECT_FALSE(CalendarClash::parseClock(QStringLiteral("-1:00")).has_value());
}

TEST_F(CalendarClashTest, TheCheckAsksForAccessFirstAndReadsTheVdirOffTheMainThread)
{
    writeEvent(QStringLiteral("work"), QStringLiteral("call"),
               QStringLiteral("BEGIN:VEVENT\nUID:c\nSUMMARY:Team call\nSTATUS:TENTATIVE\n"
                              "DTSTART;TZID=Europe/Berlin:20261215T143000\n"
                              "DTEND;TZID=Europe/Berlin:20261215T150000\nEND:VEVENT\n"
                              "BEGIN:VEVENT\nUID:f\nSUMMARY:Lunch\nTRANSP:TRANSPARENT\n"
                              "DTSTART;TZID=Europe/Berlin:20261215T140000\n"
                              "DTEND;TZID=Europe/Berlin:20261215T143000\nEND:VEVENT\n"));
    VdirDeviceCalendar store(vdir.path());
    DeviceCalendar::setShared(&store);
    DevicePhoneCalendar phone;
    QObject context;
    std::optional<std::optional<PhoneCalendar::Clash>> answer;
    const Mission::Chip chip{QStringLiteral("Add"), QStringLiteral("brain-calendar-add"),
                             QStringLiteral("Dentist|2026-12-15 14:00")};

    // Undecided and no way to ask: no access, so the chip runs unchecked.
    phone.clash(chip, &context, [&answer](const std::optional<PhoneCalendar::Clash>& c) { answer = c; });
    ASSERT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());

    int asked = 0;
    VdirDeviceCalendar::setConsentPrompt([&asked](QObject*, std::function<void(bool)> reply) {
        ++asked;
        reply(true);
    });
    answer.reset();
    phone.clash(chip, &context, [&answer](const std::optional<PhoneCalendar::Clash>& c) { answer = c; });
    ASSERT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->detail,
              QStringLiteral("2:00p\u20133:00p overlaps:\nTeam call (2:30p\u20133:00p, work)\n\n"
                             "Add it anyway?"));
    VdirDeviceCalendar::setConsentPrompt({});
    DeviceCalendar::setShared(nullptr);
}

} // namespace
