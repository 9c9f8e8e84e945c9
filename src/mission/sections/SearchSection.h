#pragma once

#include <QWidget>

class BusySpinner;
class MissionControlModel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class RowListView;
class SearchSectionModel;

// The vault search on screen: the field (Return searches; the Search menu command focuses it), a
// spinner while a search runs or a clear button while there is text, then, while an answer matches
// the field, its hits, its note, "Ask Claude about this" and the hint under them.
class SearchSection : public QWidget
{
    Q_OBJECT
public:
    SearchSection(MissionControlModel& screen, QWidget* parent = nullptr);

    SearchSectionModel& model() const { return *m_model; }
    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    BusySpinner* spinner() const { return m_spinner; }
    RowListView* hits() const { return m_hits; }
    QLabel* note() const { return m_note; }
    QAbstractButton* askButton() const { return m_ask; }
    QLabel* footer() const { return m_footer; }

    // Moves the keyboard focus into the field.
    void focusField();

private:
    void sync();

    SearchSectionModel* m_model;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    BusySpinner* m_spinner = nullptr;
    RowListView* m_hits = nullptr;
    QLabel* m_note = nullptr;
    QAbstractButton* m_ask = nullptr;
    BusySpinner* m_askSpinner = nullptr;
    QLabel* m_footer = nullptr;
};
