#include "mission/mail/ReplyAttachments.h"

#include "platform/OffThread.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

namespace {

// What reading one picked file gave.
struct Read
{
    enum class Outcome
    {
        read,
        // Over what the budget had left when it was asked: never read.
        overBudget,
        // Gone, unreadable or not a file: skipped without a word.
        unreadable,
    };
    Outcome outcome = Outcome::unreadable;
    QByteArray data;
    QString name;
    QString type;
};

// Reads the file when it fits in room bytes; looks at its size first and never reads more than
// room + 1 bytes (a file that grew after the look is over budget too).
Read readWithin(const QString& path, qint64 room, bool photo)
{
    Read r;
    const QFileInfo info(path);
    if (!info.isFile())
        return r;
    if (info.size() > room) {
        r.outcome = Read::Outcome::overBudget;
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return r;
    r.data = file.read(room + 1);
    if (r.data.size() > room) {
        r.outcome = Read::Outcome::overBudget;
        r.data.clear();
        return r;
    }
    if (file.error() != QFileDevice::NoError)
        return r;
    r.outcome = Read::Outcome::read;
    if (photo) {
        const QPair<QString, QString> type = ReplyAttachments::photoType(r.data);
        r.name = type.first;
        r.type = type.second;
    } else {
        r.name = info.fileName();
        r.type = ReplyAttachments::mimeTypeForName(info.fileName());
    }
    return r;
}

} // namespace

ReplyAttachments::~ReplyAttachments() = default;

qint64 ReplyAttachments::totalBytes() const
{
    qint64 sum = 0;
    for (const ReplyFile& f : m_files)
        sum += f.data.size();
    return sum;
}

bool ReplyAttachments::attach(const ReplyFile& file)
{
    if (m_files.size() >= kMaxFiles || totalBytes() + file.data.size() > kMaxBytes) {
        Q_EMIT refused(cappedSentence());
        return false;
    }
    m_files.append(file);
    Q_EMIT filesChanged();
    return true;
}

void ReplyAttachments::importFiles(const QStringList& paths)
{
    readNext(Kind::file, paths);
}

void ReplyAttachments::importPhotos(const QStringList& paths)
{
    readNext(Kind::photo, paths.mid(0, kPhotosPerPick));
}

void ReplyAttachments::removeFile(const QUuid& id)
{
    const qsizetype removed = m_files.removeIf([&id](const ReplyFile& f) { return f.id == id; });
    if (removed > 0)
        Q_EMIT filesChanged();
}

void ReplyAttachments::readNext(Kind kind, QStringList paths)
{
    if (paths.isEmpty())
        return;
    const QString path = paths.takeFirst();
    // Nothing is read that could not be kept.
    if (m_files.size() >= kMaxFiles) {
        Q_EMIT refused(cappedSentence());
        readNext(kind, paths);
        return;
    }
    const qint64 room = kMaxBytes - totalBytes();
    const bool photo = kind == Kind::photo;
    if (++m_reading == 1)
        Q_EMIT busyChanged();
    OffThread::run(
        this, [path, room, photo] { return readWithin(path, room, photo); },
        [this, kind, paths](Read read) {
            if (--m_reading == 0)
                Q_EMIT busyChanged();
            if (read.outcome == Read::Outcome::overBudget) {
                Q_EMIT refused(cappedSentence());
            } else if (read.outcome == Read::Outcome::read) {
                ReplyFile file;
                // A photo is numbered by the files held when it is added.
                file.name = kind == Kind::photo
                                ? QStringLiteral("photo-%1.%2").arg(m_files.size() + 1).arg(read.name)
                                : read.name;
                file.type = read.type;
                file.data = std::move(read.data);
                attach(file);
            }
            readNext(kind, paths);
        });
}

QString ReplyAttachments::mimeTypeForName(const QString& name)
{
    // By the extension alone, as the name is what the receiver sees; unknown is octet-stream.
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

QPair<QString, QString> ReplyAttachments::photoType(const QByteArray& data)
{
    const QMimeType type = QMimeDatabase().mimeTypeForData(data);
    if (type.isDefault() || type.preferredSuffix().isEmpty())
        return {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
    return {type.preferredSuffix(), type.name()};
}

QString ReplyAttachments::sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes);
}
