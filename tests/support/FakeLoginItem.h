#pragma once

#include "platform/LoginItem.h"

// A login item a test controls: it remembers the state and can be told to refuse changes.
class FakeLoginItem final : public LoginItem
{
public:
    bool isRegistered() const override { return m_registered; }
    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;
    bool isInstalledCopy() const override { return m_installed; }

    void setRegistered(bool registered) { m_registered = registered; }
    void setInstalledCopy(bool installed) { m_installed = installed; }
    // While set, every change fails with this sentence and the state stays as it was.
    void setFailure(const std::optional<QString>& failure) { m_failure = failure; }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }

private:
    bool m_registered = false;
    bool m_installed = true;
    std::optional<QString> m_failure;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
};
