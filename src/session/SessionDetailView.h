#pragma once

#include <QPointer>
#include <QWidget>

class BlockText;
class ChatControlsStrip;
class PreviewPaneWidget;
class ChatTitleRow;
class QToolButton;
class QVBoxLayout;
class SessionAlerts;
class SessionDetailModel;

// The screen of one chat. Its toolbar (the title row, the chat actions menu, the preview button
// and the controls strip) goes to the bar of the page host; the page holds, from the top, the
// preview split, the desk bar while the chat is driven at the desk, the transcript, and the rows at
// the foot. Renders its model and forwards input; tells the model when it comes into view, leaves
// it and how wide it is.
class SessionDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit SessionDetailView(SessionDetailModel* model, QWidget* parent = nullptr);
    ~SessionDetailView() override;

    SessionDetailModel& model() const { return *m_model; }
    // The items the page host puts in its bar while this screen is on top.
    QWidget* toolbar() const { return m_toolbar; }
    ChatTitleRow* titleRow() const { return m_titleRow; }
    ChatControlsStrip* controlsStrip() const { return m_strip; }
    QToolButton* chatActionsButton() const { return m_actions; }
    QToolButton* previewButton() const { return m_previewButton; }
    QWidget* deskBar() const { return m_deskBar; }
    QWidget* previewSplit() const { return m_preview; }
    // The page preview while the split is open.
    PreviewPaneWidget* previewPane() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void refresh();
    void refreshToolbar();
    void refreshPreview();
    void sizePreview();
    void applyTheme();

    SessionDetailModel* m_model;
    SessionAlerts* m_alerts = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_toolbar;
    ChatTitleRow* m_titleRow = nullptr;
    ChatControlsStrip* m_strip = nullptr;
    QToolButton* m_actions = nullptr;
    QToolButton* m_previewButton = nullptr;
    QWidget* m_preview = nullptr;
    QPointer<PreviewPaneWidget> m_pane;
    QWidget* m_deskBar = nullptr;
    BlockText* m_deskCaption = nullptr;
    QWidget* m_transcript = nullptr;
};
