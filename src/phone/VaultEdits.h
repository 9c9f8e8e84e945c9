#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct VaultLayout;

// The two writes on the vault that need no home base: a quick note into the capture folder, and
// ticking, cancelling or reopening one checkbox line. Both block on the disk (any thread but the
// GUI thread) and report a failure as the sentence for the user, never by throwing.
class VaultEdits
{
public:
    // The outcome of setTodo: the rewritten line, or the sentence that says why not.
    struct TodoEdit
    {
        QString line;
        std::optional<QString> error;
    };

    // Saves text as a new note in the layout's capture folder, named after its first line.
    // Nothing on success, else "The note is empty." or "Could not write the note: …".
    static std::optional<QString> newNote(const QString& text, const VaultLayout& layout,
                                          const QString& vault);

    // Rewrites one checkbox line of a note in the projects, areas, capture or journal folder.
    // path is vault-relative; line is where the caller last saw it (any number outside the note,
    // such as -1, when it does not know) and raw the line's text. cancel ("[-]" and a ❌ stamp)
    // wins over done ("[x]" and a ✅ stamp); neither reopens it ("[ ]", done stamps removed).
    static TodoEdit setTodo(const QString& path, qint64 line, const QString& raw, bool done, bool cancel,
                            const VaultLayout& layout, const QString& vault);

    // The name of a note whose first line is firstLine: characters that file names and links
    // refuse become blanks, control characters go, at most 60 characters cut at a word, no
    // leading dots, at most 240 bytes; "Note <today>" when nothing is left.
    static QString noteName(const QString& firstLine);

    // The layout's capture folder, made when missing; nothing when it leads out of the vault.
    static std::optional<QString> captureFolder(const VaultLayout& layout, const QString& vault);

    // The file name (name + ".md", else name + " 2.md", " 3.md", …) under which bytes were created
    // in folder, never replacing a file that is there or appears meanwhile; when
    // placeholderTakes, the cloud placeholder ".<file>.icloud" also takes a name. Or the reason
    // the write failed. The name loses control characters and is cut to 240 bytes.
    struct Creation
    {
        QString fileName;
        std::optional<QString> error;
    };
    static Creation createNote(const QString& folder, const QString& name, const QByteArray& bytes,
                               bool placeholderTakes);

    // The same line with the mark and stamps of the edit (no line break in it).
    static QString rewrittenLine(const QString& line, bool done, bool cancel, const QString& today);
};
