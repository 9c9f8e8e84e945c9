#pragma once

#include <QWidget>

class ContentView;
class ContentViewWidget;
class HomeBaseStatus;
class MacRootModel;
class QListWidget;
class QPushButton;

// The whole content of the main window: a sidebar of the Mission Control screens, headed by the
// block-lettered "DUNMERE" and closed by a Settings button, beside the window's content view. The
// sidebar shows per-screen badges and, on the Connectors row, the connectors' health.
class MacRootView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSidebarMinWidth = 190;
    static constexpr int kSidebarIdealWidth = 220;
    static constexpr int kSidebarMaxWidth = 300;

    // What a sidebar row carries beside its section (Qt::UserRole) and its title: the badge count
    // (absent without one), the connector pills' numbers in order, and the pills' help text.
    enum RowRole
    {
        BadgeRole = Qt::UserRole + 1,
        PillsRole,
        PillsHelpRole,
    };

    // Makes its own model and content.
    explicit MacRootView(QWidget* parent = nullptr);
    // Renders a model the caller made (and keeps it alive); makes its content over model's bindings.
    MacRootView(MacRootModel& model, QWidget* parent = nullptr);
    ~MacRootView() override;

    MacRootModel& model() const { return *m_model; }
    ContentView& content() const { return *m_content; }
    ContentViewWidget* contentWidget() const { return m_contentWidget; }
    QListWidget* list() const { return m_list; }
    QPushButton* settingsButton() const { return m_settingsButton; }
    QWidget* sidebar() const { return m_sidebar; }

    // This computer's home base answering after it had not (at launch, once its server listens)
    // refreshes the content at once.
    void followHomeBase(HomeBaseStatus& status);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuildRows();
    void selectCurrentRow();
    void applyTheme();
    void applyPalette();

    MacRootModel* m_model = nullptr;
    ContentView* m_content = nullptr;
    ContentViewWidget* m_contentWidget = nullptr;
    QWidget* m_sidebar = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QWidget* m_settingsLine = nullptr;
    bool m_updatingList = false;
};

// The main window's central content: the root view, with its own model and content, and the links
// between the content and the rest of the app (menu commands, badge, notifications, links).
QWidget* makeMacRootView(QWidget* parent = nullptr);
