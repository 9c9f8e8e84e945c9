/*
 * Installs the phone services and checks what Mission Control then gets from the shared mail and
 * calendar objects. The calendar tests follow one path: a request for access looks for a calendar
 * folder, asks the user if there is one, and keeps the answer in the key-value store. Scripted
 * dialogs supply the user's choice and count the questions. The services and the agent registry
 * are shared by the whole process, so each test has to put them back.
 */
#include "phone/PhoneServices.h"

#include "core/PhoneAgent.h"
#include "mission/PhoneCalendar.h"
#include "mission/PhoneMail.h"
#include "phone/DevicePhoneCalendar.h"
#include "phone/DevicePhoneMail.h"
#include "phone/PhoneChatFiles.h"
#include "platform/KeyValueStore.h"
#include "platform/VdirDeviceCalendar.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Undoes the installation even when an ASSERT leaves the test early. Declared after TempHome, it
// is destroyed first, while the temporary home still exists.
struct Installed
{
    Installed() { PhoneServices::install(); }
    ~Installed()
    {
        PhoneServices::uninstall();
        PhoneAgentRegistry::reset();
    }
};

} // namespace

TEST(PhoneServices, InstallHandsTheDeviceServicesToMissionControl)
{
    TempHome home;
    Installed installed;
    // The cast of a pointer gives null for another type instead of throwing, so this checks the
    // concrete class behind the shared reference.
    EXPECT_TRUE(dynamic_cast<DevicePhoneMail*>(&PhoneMail::shared()));
    EXPECT_TRUE(dynamic_cast<DevicePhoneCalendar*>(&PhoneCalendar::shared()));

    // Closing a phone chat drops its saved conversation.
    PhoneChatFiles::save(QStringLiteral("p1"), QJsonArray{QJsonObject{{"role", "user"}}});
    // Goes through the registry, not PhoneChatFiles, to show that install() has tied the two
    // together. The flush then lets the save and the removal finish before the file is read.
    PhoneAgentRegistry::discard(QStringLiteral("p1"));
    PhoneChatFiles::flush();
    EXPECT_TRUE(PhoneChatFiles::loadNow(QStringLiteral("p1")).isEmpty());

    // The guard's destructor calls uninstall() once more, so a second call has to be harmless.
    PhoneServices::uninstall();
    EXPECT_FALSE(dynamic_cast<DevicePhoneMail*>(&PhoneMail::shared()));
    EXPECT_FALSE(dynamic_cast<DevicePhoneCalendar*>(&PhoneCalendar::shared()));
}

TEST(PhoneServices, TheCalendarIsAskedForOnceAndTheAnswerKept)
{
    TempHome home;
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/.calendars/personal")));
    Installed installed;
    ScriptedDialogFacade dialogs;
    QObject context;
    EXPECT_FALSE(PhoneCalendar::shared().notSetUp());
    // In the first pass no reply is scripted and access must come out refused; in the second the
    // alert is answered with "Allow".
    for (const bool allow : {false, true}) {
        // Forgets the kept answer. Without this the refusal of the first pass would still hold in
        // the second.
        KeyValueStore::standard().remove(VdirDeviceCalendar::accessKey());
        if (allow)
            dialogs.answerNextAlert(QStringLiteral("Allow"));
        std::optional<bool> granted;
        PhoneCalendar::shared().requestAccess(&context, [&granted](bool g) { granted = g; });
        ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
        EXPECT_EQ(*granted, allow);
        EXPECT_EQ(PhoneCalendar::shared().hasFullAccess(), allow);
        // Asked again: the kept answer, without a second question.
        granted.reset();
        // The result was emptied first; with the old value in it the wait below would end at once.
        PhoneCalendar::shared().requestAccess(&context, [&granted](bool g) { granted = g; });
        ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
        EXPECT_EQ(*granted, allow);
    }
    // Four requests, two alerts: one for each pass.
    ASSERT_EQ(dialogs.alerts().size(), 2);
    const DialogFacade::Alert alert = dialogs.alerts().first();
    EXPECT_EQ(alert.title, PhoneServices::calendarConsentAlert().title);
    EXPECT_EQ(alert.buttons.size(), 2);
    EXPECT_EQ(alert.indexOf(DialogFacade::Role::cancel), 1);
}

TEST(PhoneServices, WithNoCalendarFolderNothingIsAskedAndTheUserLearnsWhereToKeepOne)
{
    TempHome home;
    Installed installed;
    ScriptedDialogFacade dialogs;
    QObject context;
    // The default folder, a path under the home, and an absolute path; none of them exists.
    for (const char* folder : {"", "~/Agenda", "/srv/nowhere/calendars"}) {
        KeyValueStore::standard().setValue(VdirDeviceCalendar::folderKey(), QString::fromUtf8(folder));
        std::optional<bool> granted;
        PhoneCalendar::shared().requestAccess(&context, [&granted](bool g) { granted = g; });
        ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
        EXPECT_FALSE(*granted) << folder;
        const std::optional<QString> note = PhoneCalendar::shared().notSetUp();
        ASSERT_TRUE(note) << folder;
        EXPECT_TRUE(note->startsWith(QStringLiteral("No calendar is set up on this computer.")));
        // *folder is the first character, zero for the empty setting. The note then names the
        // default folder; otherwise it repeats the setting as typed, with "~" left unexpanded.
        EXPECT_TRUE(note->contains(*folder ? QString::fromUtf8(folder) : QStringLiteral("~/.calendars")))
            << note->toStdString();
        EXPECT_TRUE(note->contains(QStringLiteral("Settings \u2192 Choose sources \u2192 Calendar")));
    }
    EXPECT_TRUE(dialogs.alerts().isEmpty()) << "no question about a folder that is not there";

    // Access given earlier, folder gone since: no seven empty days in place of the feed's own.
    KeyValueStore::standard().setValue(VdirDeviceCalendar::folderKey(), QString());
    // Writes the kept answer directly, as if the user had agreed before.
    KeyValueStore::standard().setValue(VdirDeviceCalendar::accessKey(), QStringLiteral("granted"));
    EXPECT_FALSE(PhoneCalendar::shared().upcoming());
    std::optional<bool> granted;
    PhoneCalendar::shared().requestAccess(&context, [&granted](bool g) { granted = g; });
    ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));

    // The folder appears: the note goes, and the week is read.
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/.calendars/personal")));
    EXPECT_FALSE(PhoneCalendar::shared().notSetUp());
    // Polled, since the week may not have been read when upcoming() is first called.
    ASSERT_TRUE(waitUntil([] { return PhoneCalendar::shared().upcoming().has_value(); }));
    // No event was written to the folder, yet the week still has an entry for each of its seven
    // days.
    EXPECT_EQ(PhoneCalendar::shared().upcoming()->upcoming.size(), 7);
}
