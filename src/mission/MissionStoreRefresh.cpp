// Asking the Macs to re-read their sources.
#include "mission/MissionStore.h"

#include "main/BaseRequest.h"
#include "mission/FeedLink.h"

#include <chrono>

using namespace std::chrono_literals;

// Works in a chain: the main base first, then each linked base, then one load that fetches the
// result. The main base's answer is not looked at, so a failure there does not stop the rest.
void MissionStore::refreshAll(std::function<void()> done)
{
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/refresh"), std::nullopt, 15s);
    m_requests.send(
        this, m_base, request, [this, done = std::move(done)](const MissionRequests::Answer&) mutable {
            // The list is taken once, after the main base has answered; links added or dropped
            // later do not alter this round.
            QList<HomeBase> bases;
            for (FeedLink* link : std::as_const(m_feedLinks))
                bases.append(link->base());
            refreshFeedLinks(bases, [this, done = std::move(done)]() mutable { load(std::move(done)); });
        });
}

void MissionStore::refreshFeedLinks(QList<HomeBase> bases, std::function<void()> done)
{
    // One Mac at a time; their answers and failures are not looked at.
    while (!bases.isEmpty()) {
        // Each call sends at most one request and returns; its callback calls again with the rest.
        // For A, B, C with no usable address for B, the first call asks A, the second skips B and
        // asks C, and the third finds the list empty and runs done.
        const HomeBase b = bases.takeFirst();
        if (!b.url(QStringLiteral("/mission/refresh")))
            continue;
        const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/refresh"), std::nullopt, 15s);
        sendToBase(b, request, this, [this, bases, done = std::move(done)](const BaseAnswer&) mutable {
            refreshFeedLinks(std::move(bases), std::move(done));
        });
        return;
    }
    done();
}

// Re-reads one feed on the base that keeps it. Sections other than email and messages finish at
// once with no request.
void MissionStore::refresh(MissionSection section, std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    QString feed;
    std::optional<HomeBase> target;
    if (section == MissionSection::email) {
        feed = QStringLiteral("email");
        target = m_mailBase ? m_mailBase : m_base;
    } else if (section == MissionSection::messages) {
        feed = QStringLiteral("messages");
        target = m_textBase ? m_textBase : m_base;
    } else {
        finish();
        return;
    }
    // One refresh per section at a time.
    if (m_checking.contains(section) || !target || !target->url(QStringLiteral("/mission/refresh"))) {
        finish();
        return;
    }
    // Set only after the checks above, since refreshDone is what clears it and it runs only once a
    // request was sent.
    setChecking(section, true);
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/refresh"),
                                                  QJsonObject{{QStringLiteral("feed"), feed}}, 50s);
    sendToBase(*target, request, this,
               [this, section, finish](const BaseAnswer&) { refreshDone(section, finish); });
}

// Runs after failed requests too. One link that is not live is enough to need a full load; the
// checking mark then stays up until that load ends. It is cleared before done, so done may start
// another refresh of the section.
void MissionStore::refreshDone(MissionSection section, std::function<void()> done)
{
    bool allLive = live();
    for (FeedLink* link : std::as_const(m_feedLinks))
        allLive = allLive && link->live();
    // Live sockets bring the re-read feed themselves.
    if (allLive) {
        setChecking(section, false);
        done();
        return;
    }
    load([this, section, done] {
        setChecking(section, false);
        done();
    });
}
