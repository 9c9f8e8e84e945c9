/*
 * Follows calendar entries from iCalendar files in a folder to the seven-day view the phone shows.
 * Most tests write events, read them through the store at a given moment, and compare each day as
 * short text rows. The later ones use a DevicePhoneCalendar object instead, which adds consent,
 * reading in the background and a week that is kept while fresh; there the scheduler supplies the
 * time and results have to be waited for. The fixture shares its store before each test and
 * withdraws it afterwards. Times written in UTC are expected back in Berlin time.
 */
#include "phone/DevicePhoneCalendar.h"

#include "support/CalendarFixture.h"
#include "phone/CalendarText.h"
#include "platform/VdirDeviceCalendar.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

class PhoneCalendarTest : public CalendarFixture
{
protected:
    // The folder belongs to the base class, which is constructed first, so its path is ready when
    // the store is built from it.
    PhoneCalendarTest() : store(vdir.path()) { DeviceCalendar::setShared(&store); }
    // Runs before the store member is destroyed, so the shared pointer does not outlive its
    // target.
    ~PhoneCalendarTest() override { DeviceCalendar::setShared(nullptr); }

    // Reads directly and takes the moment as an argument, so the tests that use it need neither
    // the scheduler nor any waiting.
    PhoneCalendar::LocalCalendar readAt(const QDateTime& now)
    {
        return DevicePhoneCalendar::read(store, store.kept(), now);
    }

    VdirDeviceCalendar store;
};

// Puts each event on one line in the order given, for example "2:00p–3:00p Review @ [Work]". An
// empty location leaves "@" directly before the space, which makes its absence visible in a
// comparison.
QStringList rows(const Mission::Day& day)
{
    QStringList out;
    for (const Mission::Event& e : day.events)
        out.append(e.time + u' ' + e.title + QStringLiteral(" @") + e.location + QStringLiteral(" [") +
                   e.calendar + u']');
    return out;
}

TEST_F(PhoneCalendarTest, SevenLabelledDaysFromTodayWithEmptyDaysKept)
{
    makeCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    writeEvent(
        QStringLiteral("work"), QStringLiteral("review"),
        QStringLiteral("BEGIN:VEVENT\nUID:r\nSUMMARY:Review\nDTSTART;TZID=Europe/Berlin:20261217T140000\n"
                       "DTEND;TZID=Europe/Berlin:20261217T150000\nEND:VEVENT\n"));
    const auto calendar = readAt(local(2026, 12, 15, 8, 0));
    QStringList labels;
    for (const Mission::Day& day : calendar.upcoming)
        labels.append(day.day);
    // Only the first two labels carry a word before the date. Days without events keep their
    // place, so an index into upcoming is the distance in days from today: the review on Dec 17 is
    // at index 2.
    EXPECT_EQ(labels, (QStringList{
                          QStringLiteral("Today \u2014 Tue, Dec 15"),
                          QStringLiteral("Tomorrow \u2014 Wed, Dec 16"),
                          QStringLiteral("Thu, Dec 17"),
                          QStringLiteral("Fri, Dec 18"),
                          QStringLiteral("Sat, Dec 19"),
                          QStringLiteral("Sun, Dec 20"),
                          QStringLiteral("Mon, Dec 21"),
                      }));
    EXPECT_TRUE(calendar.today.isEmpty());
    EXPECT_EQ(rows(calendar.upcoming[2]), QStringList{QStringLiteral("2:00p\u20133:00p Review @ [Work]")});
    // Only the beginning and the end are fixed; what follows "8:00" is left open.
    EXPECT_TRUE(calendar.synced.startsWith(QStringLiteral("Dec 15, 2026 8:00")))
        << calendar.synced.toStdString();
    EXPECT_TRUE(calendar.synced.endsWith(QStringLiteral(" \u00b7 this computer")));
}

TEST_F(PhoneCalendarTest, EventsAcrossMidnightShowOnBothDaysAndEdgesDoNotSpill)
{
    // The doubled backslash puts iCalendar's own escape for a line break into the file. Of the
    // location, only the first line is kept and trimmed, giving "Room 4", and a location of blanks
    // counts as empty. No calendar is created by name here, so the folder name "home" is shown.
    writeEvent(QStringLiteral("home"), QStringLiteral("late"),
               QStringLiteral(
                   "BEGIN:VEVENT\nUID:l\nSUMMARY:Late show\nLOCATION:  Room 4\\nBuilding B \n"
                   "DTSTART;TZID=Europe/Berlin:20261215T220000\n"
                   "DTEND;TZID=Europe/Berlin:20261216T020000\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:m\nSUMMARY:Until midnight\nDTSTART;TZID=Europe/Berlin:20261215T230000\n"
                   "DTEND;TZID=Europe/Berlin:20261216T000000\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:n\nSUMMARY:From midnight\nLOCATION:   \n"
                   "DTSTART;TZID=Europe/Berlin:20261217T000000\n"
                   "DTEND;TZID=Europe/Berlin:20261217T003000\nEND:VEVENT\n"));
    const auto calendar = readAt(local(2026, 12, 15, 8, 0));
    // An end is exclusive: the event that stops at 0:00 on the 16th belongs to the 15th alone. The
    // late show runs until 2:00 and appears on both days, each time with its full span and not
    // just that day's share.
    EXPECT_EQ(rows(calendar.upcoming[0]),
              (QStringList{QStringLiteral("10:00p\u20132:00a Late show @Room 4 [home]"),
                           QStringLiteral("11:00p\u201312:00a Until midnight @ [home]")}));
    EXPECT_EQ(rows(calendar.upcoming[1]),
              QStringList{QStringLiteral("10:00p\u20132:00a Late show @Room 4 [home]")});
    EXPECT_EQ(rows(calendar.upcoming[2]),
              QStringList{QStringLiteral("12:00a\u201312:30a From midnight @ [home]")});
    // The list for today is the first day's list, including the event that runs on into tomorrow.
    EXPECT_EQ(calendar.today, calendar.upcoming[0].events);
}

TEST_F(PhoneCalendarTest, AllDayEventsComeFirstAndCountOnceAcrossDays)
{
    makeCalendar(QStringLiteral("alpha"));
    makeCalendar(QStringLiteral("beta"), QStringLiteral("Beta"));
    // DTEND of an all-day event is the first day after it, so this trip covers Dec 15, 16 and 17,
    // and index 3 is empty. The second event has no SUMMARY and becomes "(untitled)"; its 06:00
    // UTC is 7:00 in Berlin in winter.
    writeEvent(QStringLiteral("beta"), QStringLiteral("trip"),
               QStringLiteral(
                   "BEGIN:VEVENT\nUID:t\nSUMMARY:Trip\nDTSTART;VALUE=DATE:20261215\n"
                   "DTEND;VALUE=DATE:20261218\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:b\nDTSTART:20261215T060000Z\nDTEND:20261215T063000Z\nEND:VEVENT\n"));
    const auto calendar = readAt(local(2026, 12, 15, 8, 0));
    EXPECT_EQ(rows(calendar.upcoming[0]),
              (QStringList{QStringLiteral("all day Trip @ [Beta]"),
                           QStringLiteral("7:00a\u20137:30a (untitled) @ [Beta]")}));
    EXPECT_EQ(rows(calendar.upcoming[2]), QStringList{QStringLiteral("all day Trip @ [Beta]")});
    EXPECT_TRUE(calendar.upcoming[3].events.isEmpty());
    ASSERT_EQ(calendar.calendars.size(), 2);
    // A calendar without events is still listed, with a count of 0. Beta counts 2, the trip and
    // the untitled event, although the trip fills three days.
    EXPECT_EQ(calendar.calendars[0],
              (Mission::CalendarInfo{QStringLiteral("alpha"), QStringLiteral("On this computer"), 0}));
    EXPECT_EQ(calendar.calendars[1],
              (Mission::CalendarInfo{QStringLiteral("Beta"), QStringLiteral("On this computer"), 2}));
}

TEST_F(PhoneCalendarTest, RecurrencesExpandWithExceptionsAndMovedOccurrences)
{
    // The series begins almost two years before the week that is read, so it has to be expanded a
    // long way. EXDATE removes Dec 17. The second entry shares the UID and names the occurrence it
    // replaces by RECURRENCE-ID, so Dec 18 shows 11:00 only and no longer 9:15.
    writeEvent(
        QStringLiteral("work"), QStringLiteral("standup"),
        QStringLiteral(
            "BEGIN:VEVENT\nUID:s\nSUMMARY:Standup\nDTSTART;TZID=Europe/Berlin:20250106T091500\n"
            "DTEND;TZID=Europe/Berlin:20250106T093000\nRRULE:FREQ=DAILY\n"
            "EXDATE;TZID=Europe/Berlin:20261217T091500\nEND:VEVENT\n"
            "BEGIN:VEVENT\nUID:s\nSUMMARY:Standup (moved)\nRECURRENCE-ID;TZID=Europe/Berlin:20261218T091500\n"
            "DTSTART;TZID=Europe/Berlin:20261218T110000\n"
            "DTEND;TZID=Europe/Berlin:20261218T111500\nEND:VEVENT\n"));
    // Four weekly occurrences fall on Dec 1, 8, 15 and 22. Only the 15th lies in the week read
    // here, which ends with Dec 21. The length comes from DURATION, as there is no DTEND.
    writeEvent(QStringLiteral("work"), QStringLiteral("weekly"),
               QStringLiteral("BEGIN:VEVENT\nUID:w\nSUMMARY:Weekly\nDTSTART:20261201T130000Z\nDURATION:PT1H\n"
                              "RRULE:FREQ=WEEKLY;COUNT=4\nEND:VEVENT\n"));
    const auto calendar = readAt(local(2026, 12, 15, 8, 0));
    EXPECT_EQ(rows(calendar.upcoming[0]), (QStringList{QStringLiteral("9:15a\u20139:30a Standup @ [work]"),
                                                       QStringLiteral("2:00p\u20133:00p Weekly @ [work]")}));
    EXPECT_TRUE(calendar.upcoming[2].events.isEmpty());
    EXPECT_EQ(rows(calendar.upcoming[3]),
              QStringList{QStringLiteral("11:00a\u201311:15a Standup (moved) @ [work]")});
    EXPECT_EQ(rows(calendar.upcoming[6]), QStringList{QStringLiteral("9:15a\u20139:30a Standup @ [work]")});
    // The weekly series ended after four: the 22nd has nothing of it.
    EXPECT_EQ(calendar.calendars.first().count, 5 + 1 + 1);
}

TEST_F(PhoneCalendarTest, ADaylightSavingDayKeepsWallClockTimesAndItsShortLength)
{
    // Berlin's clocks jump from 2:00 to 3:00 on March 29, 2026. Run is tied to the Berlin zone and
    // stays at 7:00, whereas Call is fixed in UTC, so 08:00 is 9:00 on the 28th and 10:00 on the
    // 29th. Night lasts one real hour but shows 1:30 to 3:30.
    writeEvent(
        QStringLiteral("home"), QStringLiteral("run"),
        QStringLiteral("BEGIN:VEVENT\nUID:r\nSUMMARY:Run\nDTSTART;TZID=Europe/Berlin:20260301T070000\n"
                       "DTEND;TZID=Europe/Berlin:20260301T080000\nRRULE:FREQ=DAILY\nEND:VEVENT\n"
                       "BEGIN:VEVENT\nUID:u\nSUMMARY:Call\nDTSTART:20260328T080000Z\nDTEND:20260328T083000Z\n"
                       "RRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT\n"
                       "BEGIN:VEVENT\nUID:n\nSUMMARY:Night\nDTSTART;TZID=Europe/Berlin:20260329T013000\n"
                       "DTEND;TZID=Europe/Berlin:20260329T033000\nEND:VEVENT\n"));
    const auto calendar = readAt(local(2026, 3, 28, 12, 0));
    EXPECT_EQ(calendar.upcoming[1].day, QStringLiteral("Tomorrow \u2014 Sun, Mar 29"));
    // The reading is taken at noon and the morning's events are still listed, so today means the
    // whole day and not what is left of it.
    EXPECT_EQ(rows(calendar.upcoming[0]), (QStringList{QStringLiteral("7:00a\u20138:00a Run @ [home]"),
                                                       QStringLiteral("9:00a\u20139:30a Call @ [home]")}));
    EXPECT_EQ(rows(calendar.upcoming[1]), (QStringList{QStringLiteral("1:30a\u20133:30a Night @ [home]"),
                                                       QStringLiteral("7:00a\u20138:00a Run @ [home]"),
                                                       QStringLiteral("10:00a\u201310:30a Call @ [home]")}));
    // Call ended with its second occurrence, so only Run is left on the 30th.
    EXPECT_EQ(rows(calendar.upcoming[2]), QStringList{QStringLiteral("7:00a\u20138:00a Run @ [home]")});
}

TEST_F(PhoneCalendarTest, UpcomingNeedsConsentThatIsAskedOnceAndKept)
{
    writeEvent(QStringLiteral("home"), QStringLiteral("x"),
               QStringLiteral("BEGIN:VEVENT\nUID:x\nSUMMARY:X\nDTSTART:20261215T100000Z\nEND:VEVENT\n"));
    scheduler->setNow(local(2026, 12, 15, 8, 0));
    DevicePhoneCalendar phone;
    int asked = 0;
    // The prompt is static and holds a reference to the local counter, so it must be replaced
    // before this test returns; the last line does that.
    VdirDeviceCalendar::setConsentPrompt([&asked](QObject*, std::function<void(bool)> answer) {
        ++asked;
        answer(true);
    });
    EXPECT_FALSE(phone.upcoming().has_value());
    EXPECT_EQ(asked, 0); // reading never asks
    QObject context;
    // An optional keeps "no answer yet" apart from a refusal, which the wait below needs in order
    // to know when to stop.
    std::optional<bool> granted;
    phone.requestAccess(&context, [&granted](bool g) { granted = g; });
    ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(settings.string(VdirDeviceCalendar::accessKey()), QStringLiteral("granted"));
    // Asserted without waiting: once the grant has been reported, the week is already there.
    ASSERT_TRUE(phone.upcoming().has_value());
    EXPECT_EQ(phone.upcoming()->today.size(), 1);
    // Cleared so that the next wait cannot end on the old answer. The second request is met from
    // the kept setting, so the counter stays at 1.
    granted.reset();
    phone.requestAccess(&context, [&granted](bool g) { granted = g; });
    ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
    EXPECT_EQ(asked, 1);

    // Each of these stored words counts as denied. A week that was already read is withheld as
    // well, so access is checked again at each ask.
    for (const char* refused : {"denied", "restricted", "writeOnly"}) {
        settings.setValue(VdirDeviceCalendar::accessKey(), QString::fromLatin1(refused));
        EXPECT_EQ(store.authorization(), DeviceCalendar::Authorization::denied) << refused;
        EXPECT_FALSE(phone.upcoming().has_value());
    }
    VdirDeviceCalendar::setConsentPrompt({});
}

TEST_F(PhoneCalendarTest, TheWeekIsReadInTheBackgroundAndKeptWhileFresh)
{
    // The title serves as both UID and SUMMARY. Both values go into one call of arg, which
    // replaces the places in a single pass, so a percent sign in the title could not be taken for
    // the second place.
    const auto event = [](const QString& title, const QString& start) {
        return QStringLiteral("BEGIN:VEVENT\nUID:%1\nSUMMARY:%1\nDTSTART;TZID=Europe/Berlin:%2\n"
                              "DURATION:PT1H\nEND:VEVENT\n")
            .arg(title, start);
    };
    writeEvent(QStringLiteral("home"), QStringLiteral("a"),
               event(QStringLiteral("First"), "20261215T100000"));
    // Storing the answer directly grants access without a prompt.
    settings.setValue(VdirDeviceCalendar::accessKey(), QStringLiteral("granted"));
    scheduler->setNow(local(2026, 12, 15, 8, 0));
    DevicePhoneCalendar phone;

    // Nothing is read on the caller's thread: the first ask starts the reading.
    EXPECT_FALSE(phone.upcoming().has_value());
    ASSERT_TRUE(waitUntil([&phone] { return phone.upcoming().has_value(); }));
    EXPECT_EQ(rows(phone.upcoming()->upcoming[0]),
              QStringList{QStringLiteral("10:00a\u201311:00a First @ [home]")});

    // A change shows once the reading is 30 seconds old and the next one is in.
    writeEvent(QStringLiteral("home"), QStringLiteral("b"),
               event(QStringLiteral("Second"), "20261215T120000"));
    scheduler->advance(std::chrono::seconds(29));
    // At 29 seconds the kept week still counts as fresh, so the new event is absent.
    EXPECT_EQ(phone.upcoming()->upcoming[0].events.size(), 1);
    scheduler->advance(std::chrono::seconds(1));
    // At exactly 30 seconds the ask starts a new reading but still returns the old week, so the
    // caller has something to show meanwhile. The second event appears only when that reading is
    // done.
    EXPECT_EQ(phone.upcoming()->upcoming[0].events.size(), 1);
    ASSERT_TRUE(waitUntil([&phone] { return phone.upcoming()->upcoming[0].events.size() == 2; }));

    // Yesterday's week is never shown as today's.
    scheduler->setNow(local(2026, 12, 16, 0, 1));
    // One minute past midnight the kept week is dropped outright, unlike a merely stale one,
    // because its "Today" label would name the wrong day.
    EXPECT_FALSE(phone.upcoming().has_value());
    ASSERT_TRUE(waitUntil([&phone] { return phone.upcoming().has_value(); }));
    EXPECT_TRUE(phone.upcoming()->upcoming[0].day.startsWith(QStringLiteral("Today \u2014 Wed, Dec 16")));

    // The agent's tool reads on its own thread, and only with access.
    ASSERT_TRUE(DevicePhoneCalendar::readNow(store.kept()).has_value());
    settings.setValue(VdirDeviceCalendar::accessKey(), QStringLiteral("denied"));
    EXPECT_FALSE(DevicePhoneCalendar::readNow(store.kept()).has_value());
    EXPECT_FALSE(phone.upcoming().has_value());
}

TEST_F(PhoneCalendarTest, AReadingKeepsToTheFolderChosenWhenItWasAsked)
{
    // The store follows the folder setting, as the app's own does.
    VdirDeviceCalendar fromSettings;
    // Takes the place of the fixture's store, which is bound to one path and would not notice a
    // change of the setting.
    DeviceCalendar::setShared(&fromSettings);
    writeEvent(QStringLiteral("home"), QStringLiteral("a"),
               QStringLiteral("BEGIN:VEVENT\nUID:a\nSUMMARY:Asked\nDTSTART:20261215T100000Z\nEND:VEVENT\n"));
    QTemporaryDir other;
    // The second folder has a calendar but no events, so a reading that went there would succeed
    // with an empty day and be told apart from one that failed.
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("/home")));
    settings.setValue(VdirDeviceCalendar::folderKey(), vdir.path());
    settings.setValue(VdirDeviceCalendar::accessKey(), QStringLiteral("granted"));
    scheduler->setNow(local(2026, 12, 15, 8, 0));

    DevicePhoneCalendar phone;
    bool read = false;
    // The folder is fixed when the reading is asked for. The setting moves before the callback is
    // waited for, and the result must still hold the event from the first folder.
    phone.refresh([&read] { read = true; });
    // A copy of the settings taken before the move, used below to show that readNow goes by what
    // it is given and not by the current setting.
    const DeviceCalendar::Kept asked = fromSettings.kept();
    // The choice moves while the reading is on its way.
    settings.setValue(VdirDeviceCalendar::folderKey(), other.path());
    ASSERT_TRUE(waitUntil([&read] { return read; }));
    ASSERT_TRUE(phone.upcoming().has_value());
    ASSERT_EQ(phone.upcoming()->today.size(), 1);
    EXPECT_EQ(phone.upcoming()->today[0].title, QStringLiteral("Asked"));
    // The agent's read, with the settings taken before the move, reads there too.
    ASSERT_TRUE(DevicePhoneCalendar::readNow(asked).has_value());
    EXPECT_EQ(DevicePhoneCalendar::readNow(asked)->today.size(), 1);
    // Settings taken after the move lead to the second folder, which shows that the change itself
    // did take effect.
    EXPECT_TRUE(DevicePhoneCalendar::readNow(fromSettings.kept())->today.isEmpty()) << "the new choice";
}

TEST(CalendarTextTest, ClockLabelsAndAccountKinds)
{
    // Labels are made in local time, so the zone is set to UTC to make the UTC inputs print
    // unchanged. TZ belongs to the whole process and tzset makes the C library read it again, so
    // it is put back before the rest of the test.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(CalendarText::timeLabel(QDateTime(QDate(2026, 1, 1), QTime(9, 5), Qt::UTC)),
              QStringLiteral("9:05a"));
    EXPECT_EQ(CalendarText::timeLabel(QDateTime(QDate(2026, 1, 1), QTime(14, 30), Qt::UTC)),
              QStringLiteral("2:30p"));
    // On the twelve-hour clock noon is "12:00p" and midnight, hour 0, is "12:00a" and not "0:00a".
    EXPECT_EQ(CalendarText::timeLabel(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)),
              QStringLiteral("12:00p"));
    EXPECT_EQ(CalendarText::timeLabel(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)),
              QStringLiteral("12:00a"));
    qputenv("TZ", saved);
    tzset();
    using T = DeviceCalendar::SourceType;
    // CalDAV and other sources show the account's own name. For the rest the name is "x" and does
    // not appear in the result, so the label there comes from the type alone; birthdays fall under
    // "Other".
    const QList<std::pair<DeviceCalendar::Calendar, QString>> kinds{
        {{{}, {}, T::calDAV, QStringLiteral("Work"), false}, QStringLiteral("Work")},
        {{{}, {}, T::calDAV, QStringLiteral("iCloud"), false}, QStringLiteral("iCloud")},
        {{{}, {}, T::mobileMe, QStringLiteral("x"), false}, QStringLiteral("iCloud")},
        {{{}, {}, T::exchange, QStringLiteral("x"), false}, QStringLiteral("Exchange")},
        {{{}, {}, T::subscribed, QStringLiteral("x"), false}, QStringLiteral("Subscribed")},
        {{{}, {}, T::birthdays, QStringLiteral("x"), true}, QStringLiteral("Other")},
        {{{}, {}, T::local, QStringLiteral("x"), false}, QStringLiteral("On this computer")},
        {{{}, {}, T::other, QStringLiteral("Google"), false}, QStringLiteral("Google")},
    };
    for (const auto& [calendar, kind] : kinds)
        EXPECT_EQ(CalendarText::sourceName(calendar), kind);
}

} // namespace
