#include "platform/MemoryKeychainBackend.h"

std::optional<KeychainResult> MemoryKeychainBackend::refusal(bool namesGroup) const
{
    if (m_unavailable)
        return KeychainResult::unavailable(QStringLiteral("No secret service is running."));
    if (namesGroup && m_groupRefused)
        return KeychainResult::failure(QStringLiteral("The access group may not be used."));
    return std::nullopt;
}

KeychainResult MemoryKeychainBackend::read(const KeychainQuery& query)
{
    std::lock_guard lock(m_mutex);
    ++m_reads;
    if (auto refused = refusal(query.group && !query.group->isEmpty()))
        return *refused;
    for (const Entry& e : std::as_const(m_entries)) {
        if (query.matches(e.item))
            return KeychainResult::success(e.data);
    }
    return KeychainResult::notFound();
}

KeychainResult MemoryKeychainBackend::store(const KeychainItem& item, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    ++m_stores;
    if (auto refused = refusal(!item.group.isEmpty()))
        return *refused;
    if (m_failStores > 0) {
        --m_failStores;
        return KeychainResult::failure(QStringLiteral("The item could not be stored."));
    }
    for (Entry& e : m_entries) {
        if (e.item == item) {
            e.data = data;
            return KeychainResult::success();
        }
    }
    m_entries.append({item, data});
    return KeychainResult::success();
}

KeychainResult MemoryKeychainBackend::remove(const KeychainQuery& query,
                                             const std::optional<KeychainItem>& keep)
{
    std::lock_guard lock(m_mutex);
    ++m_removes;
    if (auto refused = refusal(query.group && !query.group->isEmpty()))
        return *refused;
    if (m_failDeletes)
        return KeychainResult::failure(QStringLiteral("The item could not be deleted."));
    const qsizetype removed = m_entries.removeIf(
        [&](const Entry& e) { return query.matches(e.item) && !(keep && *keep == e.item); });
    return removed > 0 ? KeychainResult::success() : KeychainResult::notFound();
}

void MemoryKeychainBackend::failNextStores(int count)
{
    std::lock_guard lock(m_mutex);
    m_failStores = count;
}

void MemoryKeychainBackend::setFailDeletes(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failDeletes = fail;
}

void MemoryKeychainBackend::setUnavailable(bool unavailable)
{
    std::lock_guard lock(m_mutex);
    m_unavailable = unavailable;
}

void MemoryKeychainBackend::setGroupRefused(bool refused)
{
    std::lock_guard lock(m_mutex);
    m_groupRefused = refused;
}

void MemoryKeychainBackend::insert(const KeychainItem& item, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
        if (e.item == item) {
            e.data = data;
            return;
        }
    }
    m_entries.append({item, data});
}

std::optional<QByteArray> MemoryKeychainBackend::data(const KeychainItem& item) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries) {
        if (e.item == item)
            return e.data;
    }
    return std::nullopt;
}

QList<MemoryKeychainBackend::Entry> MemoryKeychainBackend::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

int MemoryKeychainBackend::readCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

int MemoryKeychainBackend::storeCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_stores;
}

int MemoryKeychainBackend::removeCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_removes;
}

void MemoryKeychainBackend::resetCounters()
{
    std::lock_guard lock(m_mutex);
    m_reads = m_stores = m_removes = 0;
}
