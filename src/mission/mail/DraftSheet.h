#pragma once

#include <QWidget>

class DraftSheetModel;
class MissionStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The reply draft sheet's content: its bar (Cancel, the block-lettered title, Send or Messages),
// the drafting and failure rows, and once a draft is there the reply's sections: To (a text), or
// From, To with the draft's warning, Subject and Attachments (a mail); then Message and the redraft
// note with its button and caption. The sheet that holds it closes when the model asks (Cancel,
// sent, handed to Messages); what was typed stays with the model's chip for the next opening. The
// message takes the keyboard once a draft shows. Fields are built once and only follow the model,
// so typing is never disturbed.
class DraftSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kMinimum{560, 620};
    static constexpr QSize kIdeal{620, 760};

    // Takes the model over.
    DraftSheet(DraftSheetModel* model, MissionStore& store, QWidget* parent = nullptr);

    DraftSheetModel& model() const { return *m_model; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QComboBox* fromPicker() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    QLineEdit* subjectField() const { return m_subject; }
    QPlainTextEdit* messageField() const { return m_message; }
    QToolButton* addFileButton() const { return m_addFile; }

    QSize sizeHint() const override { return kIdeal; }
    QSize minimumSizeHint() const override { return kMinimum; }

Q_SIGNALS:
    // The sheet should close.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void focusMessage();
    QWidget* section(const QString& title, QWidget* content);
    void follow();
    void followFiles();
    void handToMessages();

    DraftSheetModel* m_model;
    MissionStore& m_store;
    QVBoxLayout* m_form = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    QWidget* m_workingRow = nullptr;
    QLabel* m_workingText = nullptr;
    QWidget* m_failureRow = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_reply = nullptr;
    QLabel* m_textTo = nullptr;
    QComboBox* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QWidget* m_warningRow = nullptr;
    QLabel* m_warning = nullptr;
    QLineEdit* m_subject = nullptr;
    QWidget* m_fileRows = nullptr;
    QToolButton* m_addFile = nullptr;
    QToolButton* m_addPhoto = nullptr;
    QLabel* m_onThread = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLineEdit* m_guide = nullptr;
    QPushButton* m_redraft = nullptr;
    QLabel* m_caption = nullptr;
    bool m_messageFocused = false;
};
