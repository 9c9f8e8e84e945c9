#pragma once

#include "platform/SerialQueue.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

class QByteArray;

// Writes files behind the caller (an OffThread::SerialQueue), one at a time, in the order they were asked
// for. Only the newest save or removal of a file is carried out: older ones still waiting are skipped. Files
// are replaced atomically with mode 0600; a removal of a missing file is no error.
//
// Each file is named by a key; the writer asks pathOf for its path on the worker thread when its
// turn comes, so making folders stays off the caller's thread. A saved value is turned into bytes
// by encode, also on the worker. Until a change is on disk, pending() hands the value back, so that
// readers see the newest save or removal before it lands.
//
// Whatever still waits reaches the disk when the application is about to quit.
class CoalescingFileWriter
{
public:
    // Where the file of a key goes; nothing skips the write (or the removal).
    using PathOf = std::function<std::optional<QString>(const QString& key)>;
    // The bytes of a saved value.
    using Encode = std::function<QByteArray(const std::any& value)>;

    // failure starts the warning logged when a file cannot be written.
    CoalescingFileWriter(PathOf pathOf, Encode encode, QString failure);
    ~CoalescingFileWriter();
    CoalescingFileWriter(const CoalescingFileWriter&) = delete;
    CoalescingFileWriter& operator=(const CoalescingFileWriter&) = delete;

    void save(const QString& key, std::any value);
    void remove(const QString& key);

    // The newest change of a key not yet on disk: nothing when none waits; an empty value for a
    // removal, else the saved value.
    template <typename T> std::optional<std::optional<T>> pending(const QString& key) const
    {
        std::optional<std::any> change = pendingChange(key);
        if (!change)
            return std::nullopt;
        if (!change->has_value())
            return std::optional<T>();
        return std::optional<T>(std::any_cast<T>(std::move(*change)));
    }

    // Blocks until every change asked for so far is on disk.
    void flush();

private:
    struct State;

    std::optional<std::any> pendingChange(const QString& key) const;
    void enqueue(const QString& key, std::any value);

    // Shared with the queued writes.
    std::shared_ptr<State> m_state;
    // Last, so that it waits for the writes before anything they use goes.
    OffThread::SerialQueue m_queue;
};
