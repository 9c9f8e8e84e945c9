#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class RemotePage;
class RemoteScreenshot;

// Draws a RemotePage: the caption line, the screenshot (clicks on it go to the page), and the bar
// with Back, the fit switch, the text field and, while an action runs, a spinner. Reports its size
// to the page, which loads again when the width changes.
class RemotePageWidget : public QWidget
{
    Q_OBJECT
public:
    // Takes the page over.
    explicit RemotePageWidget(RemotePage* page, QWidget* parent = nullptr);
    ~RemotePageWidget() override;

    RemotePage& page() const { return *m_page; }
    QLabel* captionLabel() const { return m_caption; }
    QWidget* screenshot() const;
    QToolButton* backButton() const { return m_back; }
    QToolButton* fitButton() const { return m_fit; }
    QLineEdit* textField() const { return m_field; }
    QToolButton* keyboardButton() const { return m_keyboard; }
    QProgressBar* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateCaption();
    void updateFit();
    void updateImage();
    void applyTheme();

    RemotePage* m_page;
    QLabel* m_caption;
    QScrollArea* m_scroll;
    RemoteScreenshot* m_shot;
    QToolButton* m_back;
    QToolButton* m_fit;
    QLineEdit* m_field;
    QToolButton* m_keyboard;
    QProgressBar* m_spinner;
};
