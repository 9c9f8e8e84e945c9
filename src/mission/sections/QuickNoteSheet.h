#pragma once

#include <QWidget>

class BusySpinner;
class MissionNotes;
class QPlainTextEdit;
class QToolButton;
class QuickNoteModel;

// The "New note" sheet: a full editor that has the focus as soon as the sheet shows, "Cancel" (at
// any time, also while a save runs: the save still completes) and "Save", which closes the sheet
// once the note is saved and leaves it open with its text when the save fails.
class QuickNoteSheet : public QWidget
{
    Q_OBJECT
public:
    QuickNoteSheet(MissionNotes& notes, QWidget* parent = nullptr);

    QuickNoteModel& model() const { return *m_model; }
    QPlainTextEdit* editor() const { return m_editor; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* saveButton() const { return m_save; }
    BusySpinner* spinner() const { return m_spinner; }

Q_SIGNALS:
    // The sheet asks to be closed (Cancel, or a saved note).
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    QuickNoteModel* m_model;
    QPlainTextEdit* m_editor = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_save = nullptr;
    BusySpinner* m_spinner = nullptr;
};
