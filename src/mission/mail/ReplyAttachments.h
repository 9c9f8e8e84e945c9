#pragma once

#include "mission/MissionMail.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

// The files and photos attached to a mail reply, held whole in memory until the sheet closes, and
// their limits: at most 10 files and 20,971,520 bytes together. A file's size is looked at before
// it is read, so a file over the budget is refused without ever being read; what is read is read
// off the main thread, one file after another in the order picked, and every addition is checked
// again against the files held at that moment (a file import and a photo pick may interleave).
// Unreadable files are skipped without a word; a refusal says "Attachments are capped at 10 files
// and 20 MB." through refused(). Main thread.
class ReplyAttachments : public QObject
{
    Q_OBJECT
public:
    using ReplyFile = MissionMail::ReplyFile;

    static constexpr qsizetype kMaxFiles = 10;
    static constexpr qint64 kMaxBytes = 20LL * 1024 * 1024;
    // The most photos one pick takes.
    static constexpr qsizetype kPhotosPerPick = 10;

    using QObject::QObject;
    ~ReplyAttachments() override;

    static QString cappedSentence()
    {
        return QStringLiteral("Attachments are capped at 10 files and 20 MB.");
    }

    const QList<ReplyFile>& files() const { return m_files; }
    qint64 totalBytes() const;
    // A file or photo is being read.
    bool busy() const { return m_reading > 0; }

    // Adds the file at the end, or refuses it (10 files held already, or the bytes would pass the
    // budget).
    bool attach(const ReplyFile& file);
    // Files picked by the user: named by their file name, typed by their extension
    // ("application/octet-stream" when it names no type).
    void importFiles(const QStringList& paths);
    // Photos picked by the user (the first 10): named "photo-<n>.<ext>", n counting every file held
    // when the photo is added, ext and type from the detected image type ("jpg", "image/jpeg" when
    // none is detected).
    void importPhotos(const QStringList& paths);
    void removeFile(const QUuid& id);

    // The MIME type for a file name's extension.
    static QString mimeTypeForName(const QString& name);
    // The extension and MIME type of a photo's bytes.
    static QPair<QString, QString> photoType(const QByteArray& data);
    // A byte count as the desktop writes file sizes.
    static QString sizeText(qint64 bytes);

Q_SIGNALS:
    void filesChanged();
    void busyChanged();
    void refused(const QString& sentence);

private:
    enum class Kind
    {
        file,
        photo,
    };
    void readNext(Kind kind, QStringList paths);

    QList<ReplyFile> m_files;
    int m_reading = 0;
};
