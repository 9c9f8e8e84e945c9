#include "platform/KeychainBackend.h"

#include "platform/LibsecretKeychainBackend.h"
#include "platform/OffThread.h"

#include <QThreadPool>

#include <atomic>

namespace {
// Read from whichever thread asks for a secret, so the swap is atomic.
std::atomic<KeychainBackend*> g_keychainOverride{nullptr};
} // namespace

KeychainBackend::~KeychainBackend() = default;

KeychainBackend& KeychainBackend::shared()
{
    if (KeychainBackend* backend = g_keychainOverride.load(std::memory_order_acquire))
        return *backend;
    static LibsecretKeychainBackend secretService;
    return secretService;
}

void KeychainBackend::setShared(KeychainBackend* backend)
{
    // Secrets are read on their own pool: a read still running there finishes on the keychain it
    // began with, before that one can go.
    OffThread::secrets().waitForDone();
    g_keychainOverride.store(backend, std::memory_order_release);
}

bool KeychainQuery::matches(const KeychainItem& item) const
{
    return item.service == service && item.account == account && (!sync || *sync == item.sync) &&
           (!group || *group == item.group);
}

KeychainItem KeychainQuery::item() const
{
    return {service, account, sync.value_or(false), group.value_or(QString())};
}
