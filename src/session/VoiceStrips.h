#pragma once

#include <QWidget>

class ChatVoiceModel;
class QLabel;
class QPushButton;
class QToolButton;

// The strips above the composer while dictation runs ("LISTENING …" and "Done") and while a call
// runs (its status, the words of the moment and a red hang-up button).
class VoiceStrip : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceStrip(ChatVoiceModel& model, QWidget* parent = nullptr);

    QPushButton* doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ChatVoiceModel& m_model;
    QLabel* m_status = nullptr;
    QPushButton* m_done = nullptr;
};

class CallStrip : public QWidget
{
    Q_OBJECT
public:
    explicit CallStrip(ChatVoiceModel& model, QWidget* parent = nullptr);

    QString statusText() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ChatVoiceModel& m_model;
    QLabel* m_symbol = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_hangUp = nullptr;
};
