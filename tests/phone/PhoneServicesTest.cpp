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

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(dynamic_cast<DevicePhoneMail*>(&PhoneMail::shared()));
    EXPECT_TRUE(dynamic_cast<DevicePhoneCalendar*>(&PhoneCalendar::shared()));

    // Closing a phone chat drops its saved conversation.
    PhoneChatFiles::save(QStringLiteral("p1"), QJsonArray{QJsonObject{{"role", "user"}}});
    PhoneAgentRegistry::discard(QStringLiteral("p1"));
    PhoneChatFiles::flush();
    EXPECT_TRUE(PhoneChatFiles::loadNow(QStringLiteral("p1")).isEmpty());

    PhoneServices::uninstall();
    EXPECT_FALSE(dynamic_cast<DevicePhoneMail*>(&PhoneMail::shared()));
    EXPECT_FALSE(dynamic_cast<DevicePhoneCalendar*>(&PhoneCalendar::shared()));
}

TEST(PhoneServices, TheCalendarIsAskedForOnceAndTheAnswerKept)
{
    TempHome home;
    Installed installed;
    ScriptedDialogFacade dialogs;
    QObject context;
    for (const bool allow : {false, true}) {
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
        PhoneCalendar::shared().requestAccess(&context, [&granted](bool g) { granted = g; });
        ASSERT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
        EXPECT_EQ(*granted, allow);
    }
    ASSERT_EQ(dialogs.alerts().size(), 2);
    const DialogFacade::Alert alert = dialogs.alerts().first();
    EXPECT_EQ(alert.title, PhoneServices::calendarConsentAlert().title);
    EXPECT_EQ(alert.buttons.size(), 2);
    EXPECT_EQ(alert.indexOf(DialogFacade::Role::cancel), 1);
}
