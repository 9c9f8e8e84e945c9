#pragma once

#include "core/BaseInfo.h"
#include "core/HomeBase.h"
#include "core/MacSession.h"
#include "core/Session.h"
#include "main/MissionSources.h"
#include "main/TerminalRef.h"
#include "main/Usage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KeyValueStore;
class RefreshLoop;

// The main window's picture of its home bases: every chat (of every base and of the phone), the
// shells, usage reports and agent sessions found on each base, what each base last said of itself,
// and whether its chat list answered. The chats carry no messages: a chat's history is read by the
// screen that shows it (ChatHistory::load), so this model never grows with the history on disk. The requests
// that fill it run at once for all bases and hand their answers back here on the main thread; of two requests
// of one kind to one base only the newer one's answer is applied. The window's navigation is not kept here:
// the window tells the refresh loop (loop()) whether a chat is open and whether the window is active.
class ContentModel : public QObject
{
    Q_OBJECT
public:
    using BaseSource = std::function<QList<HomeBase>()>;
    using Done = std::function<void()>;

    // Starts from the session cache and the listed home bases (HomeBaseStore::all()).
    explicit ContentModel(QObject* parent = nullptr);
    // The same with another source of the home-base list.
    explicit ContentModel(BaseSource bases, QObject* parent = nullptr);
    ~ContentModel() override;

    // The polling loop of this model, made with it.
    RefreshLoop& loop() const { return *m_loop; }

    const QList<Session>& sessions() const { return m_sessions; }
    // Takes the chats without their messages.
    void setSessions(const QList<Session>& sessions);
    // The first chat with that key.
    std::optional<Session> session(const QString& chatKey) const;
    // Replaces the first chat with that key (without its messages); false (and nothing changes)
    // when there is none. Announced as sessionChanged of that key, or as sessionsChanged when the
    // replacement carries another key.
    bool replaceSession(const QString& chatKey, const Session& session);

    const QList<HomeBase>& bases() const { return m_bases; }
    const QHash<QString, BaseInfo>& about() const { return m_about; }
    // True when the base's last chat-list request was answered with status 200.
    const QHash<QString, bool>& reach() const { return m_reach; }
    const QHash<QString, Usage>& usage() const { return m_usage; }
    const QHash<QString, QList<MacSession>>& macSessions() const { return m_macSessions; }
    // Takes every agent session with that id out of the base's list, once the base has adopted or
    // deleted it; a base without a list is left without one.
    void removeMacSession(const QString& baseId, const QString& sessionId);
    // The shells of every base, grouped by base in list order.
    const QList<TerminalRef>& terminals() const { return m_terminals; }
    void setTerminals(const QList<TerminalRef>& terminals);

    // The sentence of the window's "Couldn't do that" alert.
    std::optional<QString> addError() const { return m_addError; }
    void setAddError(const std::optional<QString>& text);
    // A success the window tells as one, in an alert of its own (the pairing notice).
    std::optional<QString> notice() const { return m_notice; }
    void setNotice(const std::optional<QString>& text);

    // The Mission Control, e-mail and texts source bases as the stored choices give them now.
    MissionSources missionSources() const;
    // Changes exactly when Mission Control must be built afresh: the Mission Control base's id,
    // "|", the e-mail base's id or "-", "|", the texts base's id or "-", "|", the calendar source.
    // Empty when there is no Mission Control base (the window shows the chat list).
    QString missionIdentity() const;
    // Chats whose activity is exactly "permission": how many, and their keys in text order.
    int pendingPermissions() const { return int(m_waitingKeys.size()); }
    QStringList waitingKeys() const { return m_waitingKeys; }

    // One pass over every listed base: route choice first, then the chat lists, usage and shells
    // (and, unless light, agent sessions and self-descriptions) of all bases at once. done runs
    // when every request has ended and the session cache has been handed its save (written off
    // the main thread, only when a cached field changed). A base whose chat list answers for the
    // first time, or again after failing, is asked for its self-description and agent sessions at
    // once, even in a light pass, and for its shells after that.
    void refresh(bool light, bool freshUsage, Done done = {});
    // The single requests of a refresh; done runs when the request has ended, whatever it brought.
    void fetchSessions(const HomeBase& base, Done done = {});
    void fetchUsage(const HomeBase& base, bool fresh, Done done = {});
    void fetchTerminals(const HomeBase& base, Done done = {});
    void fetchMacSessions(const HomeBase& base, Done done = {});
    void fetchAbout(const HomeBase& base, Done done = {});

    // The Reload menu command: a full refresh.
    void reloadCommand();
    // The synced preferences changed: take the listed bases again when they differ; no refresh.
    void reloadBases();
    // The settings sheet closed: take the listed bases again, drop the chats of bases that are gone,
    // then a full refresh.
    void settingsDismissed();
    // Stores the list of missing Mission Control sources, when there is one to store.
    void updateMissionMissing();
    // The window left the active state: the session cache is saved (the chats' histories are saved
    // by the screens that show them as they change), the look is handed to the widget host and its
    // widgets reload.
    void saveWhenInactive();

Q_SIGNALS:
    // The list changed: chats came, went, moved or changed, any number of them.
    void sessionsChanged();
    // One chat changed in place (replaceSession): the list holds the same chats in the same order.
    // Listeners that care about one chat only look at that one; sessionsChanged is not sent for it.
    void sessionChanged(const QString& chatKey);
    void basesChanged();
    void aboutChanged();
    void reachChanged();
    void usageChanged();
    void macSessionsChanged();
    void terminalsChanged();
    void addErrorChanged();
    void noticeChanged();
    void pendingPermissionsChanged(int count);
    void waitingKeysChanged(const QStringList& keys);
    void missionIdentityChanged(const QString& identity);

private:
    enum class Kind
    {
        sessions,
        usage,
        terminals,
        macSessions,
        about,
    };

    // The base's chat list answered after none had, or after it failed.
    void caughtUp(const HomeBase& base);
    void setBasesFromSource();
    void dropChatsOfUnlistedBases();
    // The list was set anew: keys are looked up afresh and the waiting chats found again.
    void sessionsWereSet();
    void updateWaitingKeys();
    static bool isWaiting(const Session& s);
    // Where the first chat with that key stands in m_sessions; -1 when none does.
    qsizetype indexOf(const QString& chatKey) const;
    void checkMissionIdentity();
    void storedValuesChanged(KeyValueStore* store, const QStringList& keys);
    void themeModeChanged(const QString& mode);
    void publishThemeMode(const QString& mode);
    static QString storedThemeMode();
    void startRequests(bool light, bool freshUsage, Done done);

    // Stamps a new request of one kind to one base; an answer counts only while its stamp is
    // still the newest.
    quint64 stamp(Kind kind, const QString& baseId);
    bool isNewest(Kind kind, const QString& baseId, quint64 stamp) const;

    BaseSource m_source;
    RefreshLoop* m_loop = nullptr;
    QList<Session> m_sessions;
    // Where each chat key first stands in m_sessions, made on the first look-up after the list was
    // set (sessionsWereSet) and kept while chats only change in place: a streaming reply writes its
    // chat every few hundred ms, and a long-used window lists thousands.
    mutable QHash<QString, qsizetype> m_keyAt;
    QList<HomeBase> m_bases;
    QHash<QString, BaseInfo> m_about;
    QHash<QString, bool> m_reach;
    QHash<QString, Usage> m_usage;
    QHash<QString, QList<MacSession>> m_macSessions;
    QList<TerminalRef> m_terminals;
    std::optional<QString> m_addError;
    std::optional<QString> m_notice;
    QStringList m_waitingKeys;
    QString m_missionIdentity;
    // The stored values whose changes this model answers, as last seen.
    QHash<QString, QString> m_seen;
    QHash<QString, quint64> m_newest;
    // GET /about requests under way, per base.
    QHash<QString, int> m_aboutAsked;
    quint64 m_nextStamp = 0;
};
