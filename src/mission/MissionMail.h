#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"
#include "mission/MissionDraft.h"
#include "mission/MissionRequests.h"
#include "mission/MissionThread.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class MissionJobs;
class MissionStore;
class QJsonObject;

// What the mail and messages screens fetch beyond the feed (threads, sent mail, photos, scans), and
// the requests that write on the user's behalf (drafts, sending). The mail Mac answers for mail and
// drafts, the texts Mac for threads of texts and photos, the main base for scans; each falls back
// to the main base. Threads, scans, drafts and sending hand their failure to the caller and publish
// nothing; the sent list keeps its own state. Main thread.
class MissionMail : public QObject
{
    Q_OBJECT
public:
    using DraftError = MissionRequests::DraftError;
    template <typename T> using Outcome = MissionRequests::Outcome<T>;

    // One attachment of a reply.
    struct ReplyFile
    {
        QUuid id = QUuid::createUuid();
        QString name;
        // MIME type.
        QString type;
        QByteArray data;
    };

    // A reply the user changed and closed without sending (Cancel, Escape, the window closed):
    // its sheet opens on it again for the same chip rather than on a new draft, so nothing typed
    // is lost. Kept while the screen lives; gone once that reply is sent.
    struct UnsentReply
    {
        MissionDraft draft;
        QString to;
        QString subject;
        QString message;
        QString guide;
        QString from;
        QList<ReplyFile> files;
    };

    MissionMail(MissionStore& feed, MissionJobs& jobs, QObject* parent = nullptr);

    std::optional<UnsentReply> unsentReply(const Mission::Chip& chip) const;
    void keepUnsentReply(const Mission::Chip& chip, const UnsentReply& reply);
    void forgetUnsentReply(const Mission::Chip& chip);

    // The sent list of the Email section: the rows, the Mac's note about them, whether a load runs
    // and whether the last one failed with no list to show. One load at a time.
    const std::optional<QList<Mission::Row>>& sent() const { return m_sent; }
    const std::optional<QString>& sentNote() const { return m_sentNote; }
    bool loadingSent() const { return m_loadingSent; }
    bool sentFailed() const { return m_sentFailed; }
    void loadSent(bool fresh, std::function<void()> done = {});

    void readThread(const QString& ref, const QString& kind,
                    std::function<void(const Outcome<MissionThread>&)> done);
    void photo(qint64 id, int px, std::function<void(const std::optional<QImage>&)> done);
    // The scan's PDF bytes (a document with at least one page).
    void scan(const QString& path, std::function<void(const Outcome<QByteArray>&)> done);

    void draft(const Mission::Chip& chip, const QString& guide, const QString& from,
               std::function<void(const Outcome<MissionDraft>&)> done);
    // done gets nothing on success, else the error. The replied row (hideKey) leaves the lists.
    void sendMail(const MissionDraft& draft, const QString& account, const QString& to,
                  const QString& subject, const QString& body, const QString& hideKey,
                  const QList<ReplyFile>& files, std::function<void(const std::optional<DraftError>&)> done);
    // What sendMail posts: the reply's fields and each file's bytes in Base64.
    static QJsonObject sendBody(const MissionDraft& draft, const QString& account, const QString& to,
                                const QString& subject, const QString& body, const QList<ReplyFile>& files);

Q_SIGNALS:
    // sent, sentNote, loadingSent or sentFailed.
    void sentChanged();

private:
    void setSentState(const std::function<void()>& change);

    MissionStore& m_feed;
    MissionJobs& m_jobs;
    QHash<QString, UnsentReply> m_unsent;
    std::optional<QList<Mission::Row>> m_sent;
    std::optional<QString> m_sentNote;
    bool m_loadingSent = false;
    bool m_sentFailed = false;
};
