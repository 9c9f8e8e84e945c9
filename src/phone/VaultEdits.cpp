#include "phone/VaultEdits.h"

#include "phone/VaultClock.h"
#include "phone/VaultFileWriter.h"
#include "phone/VaultLayout.h"
#include "phone/VaultPaths.h"
#include "phone/VaultScan.h"
#include "phone/VaultText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <mutex>

namespace {

const QString notEditable = QStringLiteral("Not a note this screen may edit.");
const QString unreadable = QStringLiteral("Could not read the note on this computer.");
const QString moved = QStringLiteral("That todo line moved. Reopen the card.");

QString couldNotWrite(const QString& why)
{
    return QStringLiteral("Could not write the note: ") + why;
}

// One lock per note path (striped: two notes may share one, which only makes them take turns),
// so two edits of this process on one note never interleave their read and write.
std::mutex& lockFor(const QString& path)
{
    static std::array<std::mutex, 32> locks;
    return locks[qHash(path) % locks.size()];
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The index of the line to edit: the one at hint when it equals raw, else the first equal to raw.
std::optional<qsizetype> findLine(const QList<VaultLine>& lines, qint64 hint, const QString& raw)
{
    if (hint >= 0 && hint < lines.size() && lines[hint].text == raw)
        return qsizetype(hint);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].text == raw)
            return i;
    }
    return std::nullopt;
}

} // namespace

QString VaultEdits::noteName(const QString& firstLine)
{
    static const QRegularExpression refused = VaultText::pattern(QStringLiteral("[\\\\/:*?\"<>|#^\\[\\]]"));
    static const QRegularExpression blanks = VaultText::pattern(QStringLiteral("\\s+"));
    static const QRegularExpression partialWord = VaultText::pattern(QStringLiteral("\\s+\\S*$"));
    static const QRegularExpression leadingDots = VaultText::pattern(QStringLiteral("^\\.+"));

    QString name = VaultText::replaced(VaultText::replaced(firstLine, refused, QStringLiteral(" ")), blanks,
                                       QStringLiteral(" "));
    name.removeIf(isControl);
    name = VaultText::trimBlanks(name);
    if (VaultText::graphemeCount(name) > 60)
        name = VaultText::replaced(VaultText::graphemePrefix(name, 60), partialWord, QString());
    name = VaultText::replaced(name, leadingDots, QString());
    // File names stop at 255 bytes; this leaves room for a " n" suffix and ".md".
    name = VaultText::utf8Prefix(name, 240);
    if (name.isEmpty())
        name = QStringLiteral("Note ") + VaultClock::day();
    return name;
}

VaultEdits::Creation VaultEdits::createNote(const QString& folder, const QString& wanted,
                                            const QByteArray& bytes, bool placeholderTakes)
{
    // Whoever named the note, the file name carries no control characters and fits the file system.
    QString name = wanted;
    name.removeIf(isControl);
    name = VaultText::utf8Prefix(name, 240);
    if (name.isEmpty())
        name = QStringLiteral("Note ") + VaultClock::day();
    for (int n = 1; n < 100000; ++n) {
        const QString fileName =
            (n == 1 ? name : name + QLatin1Char(' ') + QString::number(n)) + QStringLiteral(".md");
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (placeholderTakes &&
            QFileInfo::exists(folder + QStringLiteral("/.") + fileName + QStringLiteral(".icloud")))
            continue;
        const VaultFileWriter::Creation created = VaultFileWriter::create(path, bytes);
        if (created.outcome == VaultFileWriter::Created::Written)
            return {fileName, std::nullopt};
        if (created.outcome == VaultFileWriter::Created::Failed)
            return {{}, created.error};
        // Exists: a note of that name appeared meanwhile; the next number.
    }
    return {{}, QStringLiteral("every name is taken")};
}

std::optional<QString> VaultEdits::captureFolder(const VaultLayout& layout, const QString& vault)
{
    const std::optional<QString> folder = VaultPaths::inside(vault, layout.ingest);
    // An existing folder is fine, and a failure shows at the write.
    if (folder)
        QDir().mkpath(*folder);
    return folder;
}

std::optional<QString> VaultEdits::newNote(const QString& text, const VaultLayout& layout,
                                           const QString& vault)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body = body.trimmed();
    if (body.isEmpty())
        return QStringLiteral("The note is empty.");
    const QString name = noteName(body.section(QLatin1Char('\n'), 0, 0));

    const std::optional<QString> folder = captureFolder(layout, vault);
    if (!folder)
        return couldNotWrite(QStringLiteral("the capture folder leads out of the vault."));

    const QString content = QStringLiteral("---\ncreated: ") + VaultClock::day() +
                            QStringLiteral("\nsource: Quorrel\n---\n\n") + body + QLatin1Char('\n');
    const Creation created = createNote(*folder, name, content.toUtf8(), false);
    if (created.error)
        return couldNotWrite(*created.error);
    return std::nullopt;
}

QString VaultEdits::rewrittenLine(const QString& line, bool done, bool cancel, const QString& today)
{
    static const QRegularExpression doneStampExact =
        VaultText::pattern(QStringLiteral("\\s*\u2705 \\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression doneStampLoose =
        VaultText::pattern(QStringLiteral("\\s*\u2705\\s*\\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression hasDone =
        VaultText::pattern(QStringLiteral("\u2705 \\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression hasCancel =
        VaultText::pattern(QStringLiteral("\u274C \\d{4}-\\d{2}-\\d{2}"));
    static const QRegularExpression trailing = VaultText::pattern(QStringLiteral("\\s*$"));
    static const QRegularExpression completion =
        VaultText::pattern(QStringLiteral("\\s*\\[completion::[^\\]]*\\]"));

    if (cancel) {
        QString out =
            VaultText::replaced(VaultScan::replaceMark(line, QStringLiteral("-")), doneStampExact, QString());
        if (!hasCancel.match(out).hasMatch())
            out = VaultText::replaced(out, trailing, QString()) + QStringLiteral(" \u274C ") + today;
        return out;
    }
    if (done) {
        QString out = VaultScan::replaceMark(line, QStringLiteral("x"));
        if (!hasDone.match(out).hasMatch())
            out = VaultText::replaced(out, trailing, QString()) + QStringLiteral(" \u2705 ") + today;
        return out;
    }
    QString out = VaultScan::replaceMark(line, QStringLiteral(" "));
    out = VaultText::replaced(out, doneStampLoose, QString());
    return VaultText::replaced(out, completion, QString());
}

VaultEdits::TodoEdit VaultEdits::setTodo(const QString& path, qint64 line, const QString& raw, bool done,
                                         bool cancel, const VaultLayout& layout, const QString& vault)
{
    const QStringList editable{layout.projects, layout.areas, layout.ingest, layout.journal};
    const bool inEditableFolder =
        std::any_of(editable.cbegin(), editable.cend(),
                    [&path](const QString& folder) { return path.startsWith(folder + QLatin1Char('/')); });
    if (!path.endsWith(QLatin1String(".md")) || path.contains(QLatin1String("..")) || !inEditableFolder)
        return {{}, notEditable};
    const std::optional<QString> file = VaultPaths::inside(vault, path);
    if (!file)
        return {{}, notEditable};

    const std::lock_guard guard(lockFor(*file));
    // Another program (the cloud drive, an editor) may write the note between our read and our
    // write: the new text goes in only if the note is still what was read, else it is worked out
    // again from the note as it now is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<QString> text = VaultScan::read(vault, *file);
        if (!text)
            return {{}, unreadable};
        QList<VaultLine> lines = VaultText::lines(*text);
        const std::optional<qsizetype> index = findLine(lines, line, raw);
        if (!index)
            return {{}, moved};
        const QString rewritten = rewrittenLine(lines[*index].text, done, cancel, VaultClock::day());
        lines[*index].text = rewritten;
        const VaultFileWriter::Replacement written = VaultFileWriter::replace(
            *file, VaultText::joined(lines).toUtf8(), [&] { return VaultScan::read(vault, *file) == text; });
        switch (written.outcome) {
        case VaultFileWriter::Replaced::Written:
            return {rewritten, std::nullopt};
        case VaultFileWriter::Replaced::Failed:
            return {{}, couldNotWrite(written.error)};
        case VaultFileWriter::Replaced::Stale:
            break;
        }
    }
    return {{}, moved};
}
