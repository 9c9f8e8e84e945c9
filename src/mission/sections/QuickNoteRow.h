#pragma once

#include <QWidget>

class BusySpinner;
class MissionNotes;
class QPlainTextEdit;
class QToolButton;
class QuickNoteModel;

// The entry row at the top of the Ingest screen: a field that grows from one line to six ("New
// note…"; Return breaks the line, it never saves) and "Add", which shows progress while the note is
// saved. After a save the field is empty and lets the focus go; after a failure it keeps the text.
class QuickNoteRow : public QWidget
{
    Q_OBJECT
public:
    QuickNoteRow(MissionNotes& notes, QWidget* parent = nullptr);

    QuickNoteModel& model() const { return *m_model; }
    QPlainTextEdit* field() const { return m_field; }
    QToolButton* addButton() const { return m_add; }
    BusySpinner* spinner() const { return m_spinner; }
    // The lines the field shows now (1 to 6).
    int shownLines() const;

    static constexpr int kMaxLines = 6;

private:
    void fitField();
    void sync();

    QuickNoteModel* m_model;
    QPlainTextEdit* m_field = nullptr;
    QToolButton* m_add = nullptr;
    BusySpinner* m_spinner = nullptr;
    int m_lines = 1;
};
