#pragma once

#include "ui/DialogFacade.h"

// What the phone-alone services hand to the lower folders at start: the phone agent of phone-alone
// chats and the drop of their saved conversations, their naming, the device's mail and calendar
// for Mission Control, and the question that asks for the calendar.
class PhoneServices
{
public:
    // Registers everything; the app calls it once, after the dialog facade is in place.
    static void install();
    // Takes it all back (tests).
    static void uninstall();

    // The question before the app first reads the calendar folder.
    static DialogFacade::Alert calendarConsentAlert();
};
