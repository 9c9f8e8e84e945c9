#pragma once

#include <QString>

#include <optional>

// Whether the app opens when the user logs in.
class LoginItem
{
public:
    virtual ~LoginItem();

    virtual bool isRegistered() const = 0;
    // Each returns a sentence saying what went wrong, or nothing on success.
    virtual std::optional<QString> registerApp() = 0;
    virtual std::optional<QString> unregisterApp() = 0;
    // Whether the app that would start at login is an installed copy, not one a build left in its
    // build tree: only an installed copy registers itself on its first launch.
    virtual bool isInstalledCopy() const = 0;

    // The process-wide login item. Tests install a fake one; nullptr restores the system one.
    static LoginItem& shared();
    static void setShared(LoginItem* item);
};
