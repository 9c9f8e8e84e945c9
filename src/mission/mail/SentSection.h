#pragma once

#include <QWidget>

class BusySpinner;
class MailListView;
class MissionControlModel;
class QLabel;
class SentSectionModel;

// The sent mail on the Mission Control screen: "SENT · n" with the spinner while a fetch runs, the
// rows (no selection), the one text in their place when there are none, and the store's note as
// the footer. The list is fetched when it first comes on screen.
class SentSection : public QWidget
{
    Q_OBJECT
public:
    explicit SentSection(MissionControlModel& screen, QWidget* parent = nullptr);

    SentSectionModel& model() const { return *m_model; }
    MailListView* list() const { return m_list; }
    QLabel* header() const { return m_header; }
    QLabel* placeholder() const { return m_placeholder; }
    QLabel* footer() const { return m_footer; }
    bool checkingShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    MissionControlModel& m_screen;
    SentSectionModel* m_model;
    QLabel* m_header;
    BusySpinner* m_spinner;
    QLabel* m_checking;
    QWidget* m_placeholderRow;
    QLabel* m_placeholder;
    MailListView* m_list;
    QLabel* m_footer;
};
