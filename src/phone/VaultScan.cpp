#include "phone/VaultScan.h"

#include "phone/VaultClock.h"
#include "phone/VaultMarkdown.h"
#include "phone/VaultPaths.h"
#include "phone/VaultState.h"
#include "phone/VaultText.h"
#include "platform/AppLifetime.h"
#include "platform/CloudFiles.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String cloudSuffix(".icloud");

QDateTime modified(const struct stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                          Qt::UTC);
}

// Walks one folder with the directory's own entry types, so only notes cost a system call of their
// own (their dates, looked up relative to the open folder).
void walk(const QString& folder, const QString& rel, bool withDates, QList<VaultFile>& out)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QString listed = QFile::decodeName(raw);
        struct stat st;
        bool known = false;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            known = ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0;
            type = !known ? DT_UNKNOWN : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        // A link, even to a folder, is no folder: it is never walked.
        if (type == DT_DIR) {
            if (!listed.startsWith(QLatin1Char('.')))
                walk(folder + QLatin1Char('/') + listed,
                     rel.isEmpty() ? listed : rel + QLatin1Char('/') + listed, withDates, out);
            continue;
        }
        QString name = listed;
        bool placeholder = false;
        if (name.startsWith(QLatin1Char('.'))) {
            if (!name.endsWith(cloudSuffix))
                continue;
            // The placeholder ".Plan.md.icloud" stands for the evicted "Plan.md".
            name = name.mid(1, std::max<qsizetype>(0, name.size() - 1 - cloudSuffix.size()));
            placeholder = true;
        }
        if (!name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
            continue;
        // The date of the entry (a link: of what it points to; a placeholder: its own).
        QDateTime mtime = VaultFile::distantPast();
        if (withDates) {
            if (type == DT_LNK)
                known = ::fstatat(dirFd, raw, &st, 0) == 0;
            else if (!known)
                known = ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (known)
                mtime = modified(st);
        }
        VaultFile file{rel.isEmpty() ? name : rel + QLatin1Char('/') + name, name.chopped(3),
                       folder + QLatin1Char('/') + name, mtime};
        file.listedOnDisk = !placeholder && type == DT_REG;
        out.append(std::move(file));
    }
    ::closedir(dir);
}

// Cheap refusals before the pattern runs: a checkbox line holds a "[" and starts, after blanks,
// with a bullet or a digit (or a character the pattern may count as white space).
bool mayBeCheckbox(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    if (i == line.size())
        return false;
    const QChar c = line[i];
    const bool start = c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+') ||
                       c.isDigit() || c.isSpace() || c.isHighSurrogate();
    return start && line.indexOf(QLatin1Char('['), i) >= 0;
}

bool exists(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), F_OK) == 0;
}

} // namespace

QDateTime VaultFile::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void VaultScan::scan(const QString& rel, const QString& vault, QList<VaultFile>& out, bool withDates)
{
    // A layout folder may itself be a link: it is walked only when it stays in the vault.
    if (!rel.isEmpty() && !VaultPaths::inside(vault, rel))
        return;
    walk(rel.isEmpty() ? vault : vault + QLatin1Char('/') + rel, rel, withDates, out);
}

QList<VaultTask> VaultScan::checkboxLines(const QString& text, const QString& path)
{
    static const QRegularExpression checkbox =
        VaultText::pattern(QStringLiteral("^\\s*(?:[-*+]|\\d+[.)])\\s+\\[(.)\\]\\s?(.*)$"));

    QList<VaultTask> out;
    bool fenced = false;
    qint64 number = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = VaultText::withoutCr(QStringView(text).mid(start, end - start));
        const QStringView trimmed = VaultText::trimBlanks(line);
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
            fenced = !fenced;
        } else if (!fenced && mayBeCheckbox(line)) {
            const QRegularExpressionMatch m = checkbox.match(line);
            if (m.hasMatch())
                out.append({path, number, line.toString(), m.captured(1), m.captured(2)});
        }
        ++number;
        start = end + 1;
    }
    return out;
}

bool VaultScan::isClosed(const QString& mark)
{
    return mark == QLatin1String("x") || mark == QLatin1String("X") || mark == QLatin1String("-");
}

QString VaultScan::replaceMark(const QString& line, const QString& mark)
{
    static const QRegularExpression box = VaultText::pattern(QStringLiteral("\\[(.)\\]"));
    const QRegularExpressionMatch m = box.match(line);
    if (!m.hasMatch())
        return line;
    return line.left(m.capturedStart(0)) + QLatin1Char('[') + mark + QLatin1Char(']') +
           line.mid(m.capturedEnd(0));
}

std::optional<VaultRollup> VaultScan::rollup(const QString& vault, const VaultFile& file)
{
    const std::optional<QString> text = read(vault, file);
    if (!text)
        return std::nullopt;
    return rollup(file, *text);
}

std::optional<VaultRollup> VaultScan::rollup(const VaultFile& file, const QString& text)
{
    VaultFrontMatter fm = VaultMarkdown::frontMatter(text);
    if (fm.fields.isEmpty())
        return std::nullopt;
    const auto phase = fm.fields.constFind(QStringLiteral("phase"));
    if (phase == fm.fields.constEnd() || VaultText::trimBlanks(phase->join(QString())).isEmpty())
        return std::nullopt;
    QStringList tags = VaultMarkdown::tags(fm.fields, fm.body);
    if (std::any_of(tags.cbegin(), tags.cend(),
                    [](const QString& tag) { return tag.contains(QLatin1String("private")); }))
        return std::nullopt;
    return VaultRollup{file, std::move(fm.fields), std::move(tags)};
}

QList<VaultRollup> VaultScan::rollups(const QString& vault, const QString& folder)
{
    QList<VaultFile> files;
    scan(folder, vault, files, false);
    fetch(files);
    QList<VaultRollup> out;
    for (const VaultFile& file : std::as_const(files)) {
        if (std::optional<VaultRollup> r = rollup(vault, file))
            out.append(std::move(*r));
    }
    const QCollator collator = VaultText::collator(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&collator](const VaultRollup& a, const VaultRollup& b) {
        return collator.compare(a.file.name, b.file.name) < 0;
    });
    return out;
}

QList<VaultTask> VaultScan::openTasks(const QString& vault, const VaultRollup& rollup)
{
    const QStringList pieces = rollup.file.rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString top = pieces.value(0);
    const QString folder = pieces.mid(0, std::max<qsizetype>(0, pieces.size() - 1)).join(QLatin1Char('/'));

    QList<VaultFile> files{rollup.file};
    if (folder != top) {
        QList<VaultFile> siblings;
        scan(folder, vault, siblings, false);
        fetch(siblings);
        for (const VaultFile& file : std::as_const(siblings)) {
            if (file.rel != rollup.file.rel)
                files.append(file);
        }
    }

    QList<VaultTask> out;
    for (const VaultFile& file : std::as_const(files)) {
        const std::optional<QString> text = read(vault, file);
        if (!text)
            continue;
        for (VaultTask& task : checkboxLines(*text, file.rel)) {
            if (isClosed(task.mark))
                continue;
            task.text = VaultMarkdown::taskText(task.text);
            out.append(std::move(task));
        }
    }
    return out;
}

void VaultScan::fetch(const QList<VaultFile>& files)
{
    QStringList missing;
    for (const VaultFile& file : files) {
        // What the walk just saw on disk is there; only the rest is looked for.
        if (!file.listedOnDisk && !exists(file.path))
            missing.append(file.path);
    }
    if (missing.isEmpty())
        return;
    for (const QString& path : std::as_const(missing))
        CloudFiles::shared().startDownloading(path);
    while (true) {
        // The application's end ends the budget too: nobody waits for the answer.
        if (!(VaultClock::now() < VaultState::stats().deadline) || AppLifetime::ended())
            return;
        missing.removeIf([](const QString& path) { return exists(path); });
        if (missing.isEmpty())
            return;
        VaultClock::wait(std::chrono::milliseconds(200));
    }
}

namespace {

// The rest of an open file as UTF-8 text, read until its end (some network file systems give
// short reads); nothing when it cannot be read or is not UTF-8. Closes fd.
std::optional<QString> readAll(int fd)
{
    // Most notes fit here, so reading them costs one allocation: the text.
    char first[32768];
    qsizetype filled = 0;
    QByteArray more;
    while (true) {
        char* into = more.isEmpty() ? first + filled : more.data() + filled;
        const qsizetype room = more.isEmpty() ? qsizetype(sizeof first) - filled : more.size() - filled;
        if (room == 0) {
            if (more.isEmpty())
                more = QByteArray(first, filled);
            more.resize(more.size() * 2);
            continue;
        }
        const ssize_t n = ::read(fd, into, size_t(room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(more.isEmpty() ? first : more.constData(), filled));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Opens a note for reading: never blocking on a named pipe someone left in the vault, and
// following a link only when it stays inside the vault. -1 when it cannot be opened.
int openNote(const QString& vault, const QByteArray& native, const QString& path)
{
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) {
        if (!VaultPaths::contains(vault, path))
            return -1;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    return fd;
}

} // namespace

std::optional<QString> VaultScan::read(const QString& vault, const QString& path)
{
    const int fd = openNote(vault, QFile::encodeName(path), path);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return readAll(fd);
}

std::optional<QString> VaultScan::read(const QString& vault, const VaultFile& file)
{
    if (!file.listedOnDisk)
        return read(vault, file.path);
    // The walk saw a plain file: when something else took its place meanwhile, the open refuses a
    // link and the read fails on a folder or an empty pipe.
    const int fd = openNote(vault, QFile::encodeName(file.path), file.path);
    if (fd < 0)
        return std::nullopt;
    return readAll(fd);
}

std::optional<QString> VaultScan::readNote(const QString& vault, const QString& rel)
{
    const std::optional<QString> path = VaultPaths::inside(vault, rel);
    if (!path)
        return std::nullopt;
    const QString name = rel.section(QLatin1Char('/'), -1);
    fetch({VaultFile{rel, name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive) ? name.chopped(3) : name,
                     *path, VaultFile::distantPast()}});
    return read(vault, *path);
}

const QSet<QString>& VaultScan::systemNotes()
{
    static const QSet<QString> notes{
        QStringLiteral("System/Messages.md"),      QStringLiteral("System/Messages Digest.md"),
        QStringLiteral("System/Calendar.md"),      QStringLiteral("System/Email.md"),
        QStringLiteral("System/Email Digest.md"),  QStringLiteral("System/Ingest Log.md"),
        QStringLiteral("System/Health Report.md"), QStringLiteral("System/Active Locks.md"),
        QStringLiteral("System/Needs Reply.md"),
    };
    return notes;
}
