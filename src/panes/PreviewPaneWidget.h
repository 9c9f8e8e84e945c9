#pragma once

#include <QPointer>
#include <QWidget>

class PreviewPane;
class PreviewWeb;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QToolButton;
class RemotePageWidget;

// Draws a PreviewPane: the address bar (field, spinner, Reload, Close) over the page area, which
// holds the prompt, a spinner while the base is asked, the base's rendering or the local web view,
// with the failure sentence over it. A page view lives only while the pane shows that kind of
// page; switching discards it.
class PreviewPaneWidget : public QWidget
{
    Q_OBJECT
public:
    // Takes the pane over.
    explicit PreviewPaneWidget(PreviewPane* pane, QWidget* parent = nullptr);
    ~PreviewPaneWidget() override;

    PreviewPane& pane() const { return *m_pane; }
    QLineEdit* addressField() const { return m_field; }
    QProgressBar* spinner() const { return m_spinner; }
    QToolButton* reloadButton() const { return m_reload; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* failureLabel() const { return m_failure; }
    QLabel* promptLabel() const { return m_prompt; }
    // The page views, while shown.
    PreviewWeb* localPage() const;
    RemotePageWidget* remotePage() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePage();
    void updateFailure();
    void applyTheme();

    PreviewPane* m_pane;
    QLineEdit* m_field;
    QProgressBar* m_spinner;
    QToolButton* m_reload;
    QToolButton* m_close;
    QWidget* m_area;
    QStackedLayout* m_stack;
    QLabel* m_prompt;
    QWidget* m_checking;
    QLabel* m_failure;
    QPointer<PreviewWeb> m_local;
    QPointer<RemotePageWidget> m_remote;
};
