#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"
#include "mission/MissionJob.h"
#include "mission/PhoneCalendar.h"
#include "mission/PhoneMail.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MissionAfterQueue;
class MissionPhoneJobs;
class MissionStore;

// The rows' actions as jobs: runs a chip's action on the Mac that holds it (or on this device over
// IMAP, through the phone jobs), follows each job with the toast, undoes it, and tells the mail Mac
// afterwards what this device did (the after-queue, flushed at every feed load). While a request is
// out its row's key is `pending`; while its job runs a row that leaves the lists has its key in
// `hiddenKeys`, brought back 180 s after the job ended. Jobs that arrive over the feed's sockets are
// applied here too. Failures are published in the feed's error.
//
// Who writes what: the screens write only `toast` (dismissing it) and `calendarClash` (their chip
// flow); the mail and notes families mark their own rows pending or hidden. Only a change is
// announced. Main thread.
class MissionJobs : public QObject
{
    Q_OBJECT
public:
    // The three optional texts a confirmed chip carries to the home base; empty ones are not sent.
    struct ActionExtras
    {
        std::optional<QString> approved;
        std::optional<QString> home;
        std::optional<QString> plan;
    };

    explicit MissionJobs(MissionStore& feed, QObject* parent = nullptr);
    ~MissionJobs() override;

    const QSet<QString>& pending() const { return m_pending; }
    void setPending(const QString& key, bool inFlight);
    const QSet<QString>& hiddenKeys() const { return m_hiddenKeys; }
    void setHidden(const QString& key, bool hidden);
    const std::optional<MissionJob>& toast() const { return m_toast; }
    void setToast(const std::optional<MissionJob>& job);
    const std::optional<PhoneCalendar::Clash>& calendarClash() const { return m_calendarClash; }
    void setCalendarClash(const std::optional<PhoneCalendar::Clash>& clash);

    void runAction(const Mission::Chip& chip, const ActionExtras& extras = {},
                   std::function<void()> done = {});
    void runOnPhone(const Mission::Chip& chip, PhoneMail::Action action);
    void apply(const MissionJob& job);
    void undo(const MissionJob& job, std::function<void()> done = {});
    void undoCalendarAdd(const QString& uid, std::function<void()> done = {});

    // The deferred mail verbs of phone jobs.
    void queueAfter(const QString& verb, const QStringList& refs, std::function<void()> done = {});
    void flushAfterQueue(std::function<void()> done = {});

Q_SIGNALS:
    void pendingChanged();
    void hiddenKeysChanged();
    void toastChanged();
    void calendarClashChanged();

private:
    friend class MissionPhoneJobs;

    // How an action request ended: a job came back, the Mac may have it (it could not be reached
    // after a feed was seen), or it failed for the reason given.
    struct ActionOutcome
    {
        enum class Kind
        {
            job,
            maybeDelivered,
            failed,
        };
        Kind kind = Kind::failed;
        QString error;
    };
    void runActionFor(const Mission::Chip& chip, const ActionExtras& extras,
                      std::function<void(const ActionOutcome&)> done);
    void received(const MissionJob& job, const std::optional<HomeBase>& base);
    void unhideLater(const QString& key);

    MissionStore& m_feed;
    MissionAfterQueue* m_afterQueue = nullptr;
    MissionPhoneJobs* m_phoneJobs = nullptr;
    QSet<QString> m_pending;
    QSet<QString> m_hiddenKeys;
    std::optional<MissionJob> m_toast;
    std::optional<PhoneCalendar::Clash> m_calendarClash;
    QHash<QString, HomeBase> m_jobHome;
};
