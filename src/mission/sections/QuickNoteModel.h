#pragma once

#include <QObject>
#include <QString>

class MissionNotes;

// A note being typed for the vault's capture folder, by the Ingest screen's entry row or the "New
// note" sheet. The text goes to the notes exactly as typed; blankness (nothing left once white
// space and line breaks are trimmed) only keeps it from being saved. While a save runs the button
// shows progress and nothing else can start one. The save finishes even when the model is gone;
// the feed's notice or error reports its outcome.
class QuickNoteModel : public QObject
{
    Q_OBJECT
public:
    explicit QuickNoteModel(MissionNotes& notes, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool saving() const { return m_saving; }
    bool isBlank() const { return m_text.trimmed().isEmpty(); }
    bool canSave() const { return !m_saving && !isBlank(); }

    // Sends the text; on success saved() follows (the row empties, the sheet closes); on failure
    // the text stays for another try.
    void save();

Q_SIGNALS:
    void textChanged();
    void savingChanged();
    void saved();

private:
    void setSaving(bool saving);

    MissionNotes& m_notes;
    QString m_text;
    bool m_saving = false;
};
