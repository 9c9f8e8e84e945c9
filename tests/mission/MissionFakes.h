/*
 * Answers vault, mail and calendar calls from fields a test fills in, and records what was asked.
 * The three answer in different ways: the vault returns at once, the calendar's requests call back
 * later through the event queue, and mail keeps its callback until the test calls finish().
 * ScopedDeviceServices makes them the shared services, so code that asks for a shared one meets
 * the fake, and clears them again at the end.
 */
#pragma once

#include "mission/PhoneCalendar.h"
#include "mission/PhoneMail.h"
#include "mission/Vault.h"
#include "platform/KeyValueStore.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <mutex>

// The device's vault, mail and calendar as scripted stand-ins, for the Mission Control tests.

class FakeVault final : public Vault
{
public:
    bool chosen = false;
    std::optional<QString> folder;
    std::optional<QString> problem;
    Mission feed;
    QList<Mission::SearchHit> hits;
    EditError todoResult;
    EditError noteResult;
    std::optional<QString> sampleFolder;

    // As the real vault: a kept folder, or the sample vault recorded in the defaults.
    bool isChosen() const override
    {
        // A default that was never written counts as false, so a new fake is not chosen until
        // keep() runs, chosen is set or the sample vault is recorded.
        return chosen || KeyValueStore::standard().boolean(QStringLiteral("vaultIsSample")).value_or(false);
    }
    // Chosen without a folder is the case of a vault that can't be opened: the result is empty and
    // a problem is recorded. value_or keeps a problem the test set earlier; otherwise it becomes
    // the access refusal.
    std::optional<QString> root() override
    {
        if (!folder && chosen)
            problem = problem.value_or(QStringLiteral("access refused for Vault"));
        return folder;
    }
    std::optional<QString> lastProblem() const override { return problem; }
    // An empty result means success. With keepRefusal set the refusal comes back, and chosen and
    // folder stay as they were.
    std::optional<QString> keep(const QString& f) override
    {
        if (keepRefusal)
            return keepRefusal;
        chosen = true;
        folder = f;
        return std::nullopt;
    }
    void forget() override
    {
        chosen = false;
        folder.reset();
        ++forgets;
    }
    // Sets the folder alone; chosen stays as it is.
    void setCachedRoot(const QString& f) override { folder = f; }
    std::optional<QString> makeSampleVault() override { return sampleFolder; }

    Mission mission(const QString&) override
    {
        const std::lock_guard guard(m_lock);
        ++reads;
        return feed;
    }
    QList<Mission::SearchHit> search(const QString&, const QString& query) override
    {
        const std::lock_guard guard(m_lock);
        queries.append(query);
        return hits;
    }
    EditError setTodo(const QString&, const QString& path, qint64 line, const QString&, bool done,
                      bool cancel) override
    {
        const std::lock_guard guard(m_lock);
        todos.append(QStringLiteral("%1#%2 done=%3 cancel=%4").arg(path).arg(line).arg(done).arg(cancel));
        return todoResult;
    }
    EditError newNote(const QString&, const QString& text) override
    {
        const std::lock_guard guard(m_lock);
        notes.append(text);
        return noteResult;
    }

    // The getters take the lock and return copies, so a test can look while the vault is in use on
    // another thread.
    int readCount() const
    {
        const std::lock_guard guard(m_lock);
        return reads;
    }
    QStringList todoCalls() const
    {
        const std::lock_guard guard(m_lock);
        return todos;
    }
    QStringList noteCalls() const
    {
        const std::lock_guard guard(m_lock);
        return notes;
    }
    QStringList searchCalls() const
    {
        const std::lock_guard guard(m_lock);
        return queries;
    }

    std::optional<QString> keepRefusal;
    int forgets = 0;

private:
    // Guards the counter and the lists below, which the vault calls write and the getters read.
    // Tests set public fields such as feed without it, so set those before starting the work that
    // reads them.
    mutable std::mutex m_lock;
    int reads = 0;
    QStringList todos;
    QStringList notes;
    QStringList queries;
};

class FakePhoneMail final : public PhoneMail
{
public:
    struct Call
    {
        Action action;
        QString ref;
        // Turns null when the receiver is deleted, and finish() then skips the callback.
        QPointer<QObject> context;
        Callback done;
    };

    bool icloudPassword = false;
    bool gmailPassword = false;
    QList<Call> calls;

    bool hasAppPassword(bool icloud) const override { return icloud ? icloudPassword : gmailPassword; }
    // Gives no answer by itself: the call waits in calls, in order of arrival, so index 0 in
    // finish() is the first one.
    void run(Action action, const QString& ref, QObject* context, Callback done) override
    {
        calls.append({action, ref, context, std::move(done)});
    }
    // Answers the call at index as the mail server would.
    void finish(int index, const Result& result)
    {
        Call& call = calls[index];
        if (call.context && call.done)
            call.done(result);
        call.done = nullptr;
    }
};

class FakePhoneCalendar final : public PhoneCalendar
{
public:
    bool access = true;
    // The answer to the next access request; a grant also turns access on.
    bool grantOnRequest = false;
    int accessRequests = 0;
    std::optional<LocalCalendar> local;
    std::optional<Clash> clashResult;
    QList<Mission::Chip> clashChecks;

    bool hasFullAccess() const override { return access; }
    void requestAccess(QObject* context, std::function<void(bool)> done) override
    {
        ++accessRequests;
        const bool grant = grantOnRequest;
        if (grant)
            access = true;
        // Queued, so done runs after requestAccess() has returned, and not at all if context is
        // deleted first. The grant was copied above, so a later change of grantOnRequest does not
        // alter this answer.
        QMetaObject::invokeMethod(
            context, [done, grant] { done(grant); }, Qt::QueuedConnection);
    }
    // Without access the scripted calendar stays out of sight, even when local is set.
    std::optional<LocalCalendar> upcoming() const override { return access ? local : std::nullopt; }
    // What the device says while it keeps no calendar.
    std::optional<QString> missing;
    std::optional<QString> notSetUp() const override { return missing; }
    void clash(const Mission::Chip& chip, QObject* context,
               std::function<void(const std::optional<Clash>&)> done) override
    {
        clashChecks.append(chip);
        // Copied at the time of the check, so a result set afterwards applies to later checks.
        const std::optional<Clash> result = clashResult;
        QMetaObject::invokeMethod(
            context, [done, result] { done(result); }, Qt::QueuedConnection);
    }
};

// Installs the three fakes for the life of a test and puts the defaults back afterwards.
struct ScopedDeviceServices
{
    // Held by their own types, so that tests can script them and read their records through
    // device.vault, device.mail and device.calendar.
    std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>();
    std::shared_ptr<FakePhoneMail> mail = std::make_shared<FakePhoneMail>();
    std::shared_ptr<FakePhoneCalendar> calendar = std::make_shared<FakePhoneCalendar>();

    ScopedDeviceServices()
    {
        Vault::setShared(vault);
        PhoneMail::setShared(mail);
        PhoneCalendar::setShared(calendar);
    }
    // Runs before the members are released, so the shared services are cleared while the fakes
    // still exist.
    ~ScopedDeviceServices()
    {
        Vault::setShared(nullptr);
        PhoneMail::setShared(nullptr);
        PhoneCalendar::setShared(nullptr);
    }
};
