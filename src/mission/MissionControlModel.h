#pragma once

#include "core/HomeBase.h"
#include "core/MissionSection.h"
#include "mission/Mission.h"
#include "mission/MissionJob.h"

#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MissionAgentStarts;
class MissionAgents;
class MissionChipFlow;
class MissionJobs;
class MissionMail;
class MissionNotes;
class MissionScreenState;
class MissionStore;
class PlanConfirmation;
class ScanFiling;
class ShellBindings;
class VaultPicker;

// The Mission Control screen as a model: the dashboard over one home base's feed, the section the
// window's sidebar chose (the shell's selection, read and written here), what fills the screen for
// it, the badges the sidebar shows, the bottom toast and notice with their timers, the error alert,
// the Handoff activity, and the start and stop of the store with the screen's visibility and the
// window's activity. It owns the feed (store()) and its request families (jobs(), mail(), agents(),
// notes()), the screen's one-shot fields (state()) and the flows that
// consume them: the chip flow (chips()), plan confirmation, agent starts, scan filing and the vault
// picker. Views set one-shot fields or call chips().runChip / tap; they never run jobs themselves.
// Made afresh whenever the Mission Control base, the mail or texts base or the calendar source
// changes. Main thread; timers go through the shared Scheduler.
class MissionControlModel : public QObject
{
    Q_OBJECT
public:
    // What fills the screen for the current section.
    enum class Content
    {
        // The Connectors screen: it needs no feed.
        connectors,
        // The agents view the main window hands in.
        agents,
        // The section's own view and the footer.
        section,
        // No feed yet and a problem to show, with the vault picker.
        problem,
        // No feed and no problem yet: "Reading the vault…".
        reading,
    };

    static constexpr int kNoticeMs = 3000;

    MissionControlModel(const HomeBase& base, const std::optional<HomeBase>& mailBase,
                        const std::optional<HomeBase>& textBase, ShellBindings& shell,
                        QObject* parent = nullptr);
    ~MissionControlModel() override;

    // Hands a chat that a section started to the main window, on the screen's own base.
    void openAgent(const QString& chatId, const QString& prompt);
    int agentsBadge() const { return m_agentsBadge; }
    void setAgentsBadge(int count);
    // A chat is pushed over the screen: no Handoff activity meanwhile.
    void setChatPushed(bool pushed);

    const HomeBase& base() const { return m_base; }
    MissionStore& store() const { return *m_store; }
    MissionJobs& jobs() const { return *m_jobs; }
    MissionMail& mail() const { return *m_mail; }
    MissionAgents& agents() const { return *m_agentRequests; }
    MissionNotes& notes() const { return *m_notes; }
    MissionScreenState& state() const { return *m_state; }
    MissionChipFlow& chips() const { return *m_chips; }
    PlanConfirmation& plans() const { return *m_plans; }
    VaultPicker& vaultPicker() const { return *m_vaultPicker; }

    MissionSection section() const;
    void setSection(MissionSection section);
    // "Agents" for the Agents section, else the section's title.
    QString screenTitle() const;
    // The New chat button shows (Agents only); it asks the main window for a new chat.
    bool showsNewChat() const { return section() == MissionSection::agents; }
    void newChat();
    Content content() const;
    // Email, messages, ingest (total less the hidden listed rows) and agents; 0 without a feed.
    QMap<MissionSection, int> badges() const;
    static QMap<MissionSection, int> badgesFor(const std::optional<Mission>& mission,
                                               const QSet<QString>& hidden, int agentsBadge);
    // The feed's next actions under a top-level vault folder ("1 Projects", "2 Areas"), in order.
    QList<Mission::Next> nextRows(const QString& folder) const;
    static QList<Mission::Next> nextRowsIn(const std::optional<Mission>& mission, const QString& folder);
    // The footer's link to the product's site and its title (the host); none when no site is set.
    static std::optional<QUrl> siteUrl();

    // What shows at the bottom: the toast (a job) wins over the notice.
    std::optional<MissionJob> toast() const;
    std::optional<QString> bannerNotice() const;
    void dismissToast();
    void undoJob(const MissionJob& job);
    // How long a toast stays, by its job's state.
    static int dismissDelayMs(const MissionJob& job);

    // Lifecycle, from the view and the window.
    void appeared();
    void disappeared();
    void setSceneActive(bool active);
    bool visible() const { return m_visible; }

    // Pull to refresh (F5): the sent list while Email shows it, else every source. done when over.
    void refreshFeed(std::function<void()> done = {});

Q_SIGNALS:
    // A chat an agent started for the screen, for the main window to open: on base, or on the
    // screen's own base when none.
    void agentChatRequested(const QString& chatId, const QString& prompt,
                            const std::optional<HomeBase>& base);
    void newChatRequested();
    void sectionChanged();
    void contentChanged();
    void bottomChanged();

private:
    void sectionDidChange();
    void refreshConnectorHealth();
    void openPendingSection();
    void openPendingQuickNote();
    void startFeed();
    void stopFeed();
    void publishBadges();
    void updateActivity();
    void toastDidChange();
    void noticeDidChange();
    void updateBanner();
    void showErrorAlert();
    void withdrawErrorAlert();

    HomeBase m_base;
    std::optional<HomeBase> m_mailBase;
    std::optional<HomeBase> m_textBase;
    ShellBindings& m_shell;
    MissionStore* m_store = nullptr;
    MissionJobs* m_jobs = nullptr;
    MissionMail* m_mail = nullptr;
    MissionAgents* m_agentRequests = nullptr;
    MissionNotes* m_notes = nullptr;
    MissionScreenState* m_state = nullptr;
    MissionChipFlow* m_chips = nullptr;
    PlanConfirmation* m_plans = nullptr;
    MissionAgentStarts* m_agents = nullptr;
    ScanFiling* m_scans = nullptr;
    VaultPicker* m_vaultPicker = nullptr;
    int m_agentsBadge = 0;
    bool m_chatPushed = false;
    bool m_visible = false;
    bool m_sceneActive = true;
    std::optional<QMap<MissionSection, int>> m_lastBadges;
    // The toast's timer and what it was started for (the job, so a new job or state restarts it).
    quint64 m_toastTimer = 0;
    std::optional<MissionJob> m_timedToast;
    quint64 m_noticeTimer = 0;
    bool m_bannerUp = false;
    // The context the error alert was asked with while it shows; deleting it closes the alert.
    QObject* m_errorAlert = nullptr;
};
