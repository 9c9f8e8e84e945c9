#include "mission/sections/QuickNoteModel.h"

#include "mission/MissionNotes.h"

#include <QPointer>

QuickNoteModel::QuickNoteModel(MissionNotes& notes, QObject* parent) : QObject(parent), m_notes(notes) {}

void QuickNoteModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void QuickNoteModel::save()
{
    if (!canSave())
        return;
    setSaving(true);
    m_notes.saveNote(m_text, [self = QPointer(this)](bool ok) {
        if (!self)
            return;
        if (ok)
            Q_EMIT self->saved();
        if (self)
            self->setSaving(false);
    });
}

void QuickNoteModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}
