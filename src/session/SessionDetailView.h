#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class AttachmentStrip;
class BlockText;
class CallStrip;
class ChatControlsStrip;
class PreviewPaneWidget;
class ReconnectBar;
class ChatTitleRow;
class ComposerView;
class QToolButton;
class QVBoxLayout;
class SessionAlerts;
class SessionDetailModel;
class TranscriptView;
class VoiceStrip;

// The screen of one chat. Its toolbar (the title row, the chat actions menu, the preview button
// and the controls strip) goes to the bar of the page host; the page holds, from the top, the
// preview split, the desk bar while the chat is driven at the desk, the transcript, the permission
// cards, the pictures waiting to be sent, the voice and call strips and the composer. Pictures can
// be dropped anywhere on it. Renders its model and forwards input; tells the model when it comes
// into view, leaves it and how wide it is.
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
    QToolButton* previewButton() const { return m_previewButton; }
    QWidget* deskBar() const { return m_deskBar; }
    ReconnectBar* reconnectBar() const { return m_reconnectBar; }
    QWidget* previewSplit() const { return m_preview; }
    // The page preview while the split is open.
    PreviewPaneWidget* previewPane() const;
    TranscriptView* transcript() const { return m_transcript; }
    QWidget* permissionCards() const { return m_cards; }
    AttachmentStrip* attachmentStrip() const { return m_attachments; }
    VoiceStrip* voiceStrip() const { return m_voiceStrip; }
    CallStrip* callStrip() const { return m_callStrip; }
    ComposerView* composer() const { return m_composer; }
    QWidget* dropOutline() const { return m_dropOutline; }

    // A link clicked in the transcript: the chosen browser, asked, Edge, or the in-app preview.
    void openLink(const QUrl& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildToolbar();
    void refresh();
    void refreshToolbar();
    void refreshPreview();
    void sizePreview();
    void refreshCards();
    void applyTheme();
    void openInApp(const QUrl& link);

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
    ReconnectBar* m_reconnectBar = nullptr;
    BlockText* m_deskCaption = nullptr;
    TranscriptView* m_transcript = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    AttachmentStrip* m_attachments = nullptr;
    VoiceStrip* m_voiceStrip = nullptr;
    CallStrip* m_callStrip = nullptr;
    ComposerView* m_composer = nullptr;
    QWidget* m_dropOutline = nullptr;
};
