/*
 * Keeps a stored list of follow-up entries, each a verb with its refs, and posts them to the home
 * base one at a time, oldest first. An entry is stored before it is sent and leaves the list only
 * once it is answered, so a failed run keeps it for a later flush. One run is active at a time;
 * callers that arrive meanwhile join it, and their callbacks run when it ends.
 */
#include "mission/MissionAfterQueue.h"

#include "main/BaseRequest.h"
#include "platform/KeyValueStore.h"

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

using namespace std::chrono_literals;

MissionAfterQueue::MissionAfterQueue(Target target, QObject* parent)
    : QObject(parent), m_target(std::move(target))
{}

QList<MissionAfterQueue::Entry> MissionAfterQueue::stored()
{
    const QVariant value = KeyValueStore::standard().value(key());
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QList<Entry> out;
    for (const QVariant& item : value.toList()) {
        // One item of the wrong type makes the whole list count as empty, not just that item.
        if (item.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = item.toMap();
        Entry e;
        e.verb = map.value(QStringLiteral("verb")).toString();
        e.refs = map.value(QStringLiteral("refs")).toStringList();
        out.append(e);
    }
    return out;
}

void MissionAfterQueue::store(const QList<Entry>& entries)
{
    QVariantList list;
    for (const Entry& e : entries) {
        list.append(
            QVariantMap{{QStringLiteral("verb"), e.verb},
                        {QStringLiteral("refs"), QVariant(QVariantList(e.refs.cbegin(), e.refs.cend()))}});
    }
    KeyValueStore::standard().setValue(key(), list);
}

void MissionAfterQueue::queue(const QString& verb, const QStringList& refs, std::function<void()> done)
{
    QList<Entry> entries = stored();
    entries.append(Entry{verb, refs});
    // Stored before the flush, so a run already under way finds the entry when it next reads the
    // list.
    store(entries);
    flush(std::move(done));
}

void MissionAfterQueue::flush(std::function<void()> done)
{
    // Added before the check below, so a caller that joins an active run is called back too. The
    // callback means that the run has ended, not that the entry was delivered.
    if (done)
        m_waiters.append(std::move(done));
    if (m_flushing)
        return;
    m_flushing = true;
    sendFirst();
}

void MissionAfterQueue::sendFirst()
{
    const QList<Entry> entries = stored();
    if (entries.isEmpty()) {
        finish();
        return;
    }
    // Asked again for each entry, so a changed home base applies from the next one. Without a
    // usable target the entries stay stored.
    const std::optional<HomeBase> target = m_target ? m_target() : std::nullopt;
    if (!target || !target->url(QStringLiteral("/mission/after"))) {
        finish();
        return;
    }
    const Entry entry = entries.first();
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/mission/after"),
                          QJsonObject{{QStringLiteral("verb"), entry.verb},
                                      {QStringLiteral("refs"), QJsonArray::fromStringList(entry.refs)}},
                          15s);
    sendToBase(*target, request, this, [this, entry](const BaseAnswer& answer) {
        // No answer counts as status 0 and so stops the run, as 503 does; 200 or 404 removes the
        // entry.
        const int status = answer.answered() ? answer.response.status : 0;
        if (status < 200 || status > 499) {
            finish();
            return;
        }
        // Confirmed (a refusal too: it would be refused again). Remove the entry from the array as
        // it is stored now, so anything queued meanwhile stays.
        QList<Entry> now = stored();
        // Found by value, and only the first match goes, so an identical entry queued twice is
        // sent twice.
        const qsizetype at = now.indexOf(entry);
        if (at >= 0)
            now.removeAt(at);
        store(now);
        sendFirst();
    });
}

void MissionAfterQueue::finish()
{
    m_flushing = false;
    // The list is taken out and the flag cleared first, so a callback may queue or flush again
    // without changing the list being walked.
    const QList<std::function<void()>> waiters = std::exchange(m_waiters, {});
    for (const auto& done : waiters)
        done();
}
