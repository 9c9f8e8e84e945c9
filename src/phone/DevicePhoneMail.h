#pragma once

#include "mission/PhoneMail.h"

// Mission Control's phone mail: the mail actions of this device over IMAP, with the app passwords
// of the phone secrets.
class DevicePhoneMail final : public PhoneMail
{
public:
    bool hasAppPassword(bool icloud) const override;
    void run(Action action, const QString& ref, QObject* context, Callback done) override;
};
