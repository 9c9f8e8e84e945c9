#pragma once

#include "mission/MissionControlModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class BusySpinner;
class JobToastView;
class PlanWaitCard;
class QDialog;
class QLabel;
class QVBoxLayout;

// The Mission Control screen: what fills it for the chosen section (the section's view and the
// footer, the Connectors screen, the agents view, the problem with the vault picker, or "Reading
// the vault…"), the job toast or the notice at the bottom, the card while a plan is worked out,
// and the sheets its one-shot fields open. Refresh (F5) re-reads the sources with a busy
// indicator. It renders its model and forwards input; it comes on screen and goes with the page
// that holds it, which starts and stops the store.
class MissionControlView : public QWidget
{
    Q_OBJECT
public:
    using AgentsView = std::function<QWidget*(QWidget* parent)>;

    // Takes the model over; agents builds the Agents section's view (the chat list).
    MissionControlView(MissionControlModel* model, AgentsView agents, QWidget* parent = nullptr);

    MissionControlModel& model() const { return *m_model; }
    QString screenTitle() const { return m_model->screenTitle(); }
    bool showsNewChat() const { return m_model->showsNewChat(); }

    // What shows now, for tests and the window's bar.
    QWidget* contentWidget() const { return m_content; }
    MissionControlModel::Content contentKind() const { return m_kind; }
    JobToastView* toastView() const { return m_toast; }
    QString bannerText() const;
    bool bannerShown() const;
    bool toastShown() const;
    // The bottom's fade-in: 1 once it has come up in full.
    qreal bottomOpacity() const;
    PlanWaitCard* waitCard() const { return m_waitCard; }
    bool refreshing() const { return m_refreshing; }
    QDialog* openSheet() const;

    // Pull to refresh: the sent list while Email shows it, else every source.
    void refresh();
    // The Search menu command: the Vault screen's search field takes the keyboard focus.
    void focusSearch();

Q_SIGNALS:
    // The title or the New chat button changed.
    void toolbarChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildContent();
    QWidget* makeContent(MissionControlModel::Content kind, QWidget* parent);
    QWidget* makeSectionContent(QWidget* parent);
    QWidget* makeFooter(QWidget* parent);
    QWidget* makeReadingRow(QWidget* parent);
    void updateBottom();
    void updateWaiting();
    void placeOverlays();
    void restyle();
    void showSheet(QPointer<QDialog>& sheet, bool shown, const QString& title,
                   const std::function<QWidget*(QWidget*)>& content, const std::function<void()>& closed);
    void syncSheets();

    MissionControlModel* m_model;
    AgentsView m_agents;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_refreshStrip = nullptr;
    QWidget* m_content = nullptr;
    MissionControlModel::Content m_kind = MissionControlModel::Content::reading;
    std::optional<MissionSection> m_contentSection;
    QWidget* m_bottom = nullptr;
    JobToastView* m_toast = nullptr;
    QLabel* m_banner = nullptr;
    PlanWaitCard* m_waitCard = nullptr;
    QPointer<QDialog> m_quickNoteSheet;
    QPointer<QDialog> m_draftSheet;
    QPointer<QDialog> m_scanSheet;
    bool m_refreshing = false;
    bool m_built = false;
};
