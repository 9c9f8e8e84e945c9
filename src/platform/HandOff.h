#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <optional>
#include <utility>
#include <variant>

// One value handed once from the thread that makes it to the thread that needs it. The taker is
// told to expect it before the maker starts; if it asks first, it waits. A key names what is
// expected: a value for another key is not taken, nor given.
template <typename T, typename Key = std::monostate>
class HandOff
{
public:
    // From now on a value for key is on its way; one expected or given before is dropped.
    void expect(Key key = {})
    {
        QMutexLocker lock(&m_mutex);
        m_key = std::move(key);
        m_expected = true;
        m_given = false;
        m_value.reset();
    }

    // Hands value over if one for key is expected and has not been given yet.
    void give(T value, const Key& key = {})
    {
        QMutexLocker lock(&m_mutex);
        if (!m_expected || m_given || m_key != key)
            return;
        m_value = std::move(value);
        m_given = true;
        m_done.wakeAll();
    }

    // The value for key, once; waits while it is on its way. None when none for key is expected.
    std::optional<T> take(const Key& key = {})
    {
        QMutexLocker lock(&m_mutex);
        if (!m_expected || m_key != key)
            return std::nullopt;
        while (!m_given)
            m_done.wait(&m_mutex);
        m_expected = false;
        return std::exchange(m_value, std::nullopt);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_done;
    Key m_key{};
    bool m_expected = false;
    bool m_given = false;
    std::optional<T> m_value;
};
