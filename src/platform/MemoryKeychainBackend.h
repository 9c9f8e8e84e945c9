#pragma once

#include "platform/KeychainBackend.h"

#include <QList>

#include <mutex>
#include <optional>

// A keychain held in memory, for tests and for runs that must not touch the user's keyring. Items
// are found in the order they were first stored. Switches make it fail the way a real store can.
class MemoryKeychainBackend final : public KeychainBackend
{
public:
    struct Entry
    {
        KeychainItem item;
        QByteArray data;
    };

    KeychainResult read(const KeychainQuery& query) override;
    KeychainResult store(const KeychainItem& item, const QByteArray& data) override;
    KeychainResult remove(const KeychainQuery& query, const std::optional<KeychainItem>& keep = {}) override;

    // The next count stores fail with an error and change nothing.
    void failNextStores(int count = 1);
    // Every delete fails with an error and deletes nothing.
    void setFailDeletes(bool fail);
    // Behaves like a machine without a secret service: reads find nothing, writes keep nothing.
    void setUnavailable(bool unavailable);
    // Refuses, with an error, every operation that names an access group, as a program that may
    // not use the shared group sees it.
    void setGroupRefused(bool refused);

    // Puts an item in place directly, bypassing switches and counters.
    void insert(const KeychainItem& item, const QByteArray& data);
    std::optional<QByteArray> data(const KeychainItem& item) const;
    QList<Entry> entries() const;

    // How many calls of each kind were made, failed ones included.
    int readCalls() const;
    int storeCalls() const;
    int removeCalls() const;
    void resetCounters();

private:
    std::optional<KeychainResult> refusal(bool namesGroup) const;

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    int m_failStores = 0;
    bool m_failDeletes = false;
    bool m_unavailable = false;
    bool m_groupRefused = false;
    int m_reads = 0;
    int m_stores = 0;
    int m_removes = 0;
};
