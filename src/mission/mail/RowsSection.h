#pragma once

#include "core/MissionSection.h"

#include <QWidget>

class BusySpinner;
class MailListView;
class MissionControlModel;
class QLabel;
class QToolButton;
class RowsSectionModel;

// The inbox's or the messages' list on the Mission Control screen: "UNREAD · n" with the spinner
// and "CHECKING" while the source is re-read, "Select"/"Done", the texts' drift note, the empty
// text, the selection bar ("All"/"None", "Delete n") and the rows. A click opens a row's reader, or
// ticks it in selection mode; the row's hover buttons and menu run its actions.
class RowsSection : public QWidget
{
    Q_OBJECT
public:
    RowsSection(MissionSection feed, MissionControlModel& screen, QWidget* parent = nullptr);

    RowsSectionModel& model() const { return *m_model; }
    MailListView* list() const { return m_list; }
    QLabel* header() const { return m_header; }
    QToolButton* selectButton() const { return m_select; }
    QToolButton* allButton() const { return m_all; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* note() const { return m_note; }
    QLabel* emptyRow() const { return m_empty; }
    bool checkingShown() const;

private:
    void follow();

    MissionControlModel& m_screen;
    RowsSectionModel* m_model;
    QLabel* m_header;
    BusySpinner* m_spinner;
    QLabel* m_checking;
    QToolButton* m_select;
    QWidget* m_noteRow;
    QLabel* m_note;
    QWidget* m_emptyRow;
    QLabel* m_empty;
    QWidget* m_bar;
    QToolButton* m_all;
    QToolButton* m_delete;
    MailListView* m_list;
};
