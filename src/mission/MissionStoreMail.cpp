// What the mail and messages screens fetch beyond the feed (threads, sent mail, photos, scans),
// and the requests that change something on the user's behalf (drafts, sending, calendar undo).
#include "mission/MissionStore.h"

#include "core/Json.h"
#include "core/JsonPull.h"
#include "main/BaseRequest.h"
#include "main/MainReplies.h"
#include "mission/ScanDocument.h"
#include "platform/OffThread.h"
#include "platform/Scheduler.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Used both when no request can be built at all and when sendToBase answers noAddress, so the user
// reads one sentence for either case.
const QString kNoBase = QStringLiteral("Set the home base's address in Settings first.");
constexpr auto kSentRetryAfter = 1500ms;
// A photo larger than this (decoded) is refused rather than allocated.
constexpr int kPhotoAllocationLimitMb = 128;

// The photos of every Mission Control screen, for the life of the process (main thread): at most
// 150 of them and at most kPhotoCacheKb of pixels, the least recently used going first. Each photo
// counts its pixels, and never less than a 150th of the budget, so both limits hold.
constexpr int kPhotoCacheKb = 48 * 1024;
constexpr int kPhotoCacheEntries = 150;

// The cache is built on the first call. QCache has no lock of its own, so decodePhoto, which runs
// on a worker thread, must not touch it: lookups and inserts stay with photo() and its callback.
QCache<QString, QImage>& photoCache()
{
    static QCache<QString, QImage> cache(kPhotoCacheKb);
    return cache;
}

// Costs are in KB, as is the budget. The floor is 49152 / 150 = 327, so 150 small photos cost
// 49050 and fit, while a 151st would make 49377 and push the oldest out. A 512 x 512 photo at 4
// bytes a pixel counts its real 1024.
qsizetype photoCost(const QImage& image)
{
    return std::max<qsizetype>(image.sizeInBytes() / 1024, kPhotoCacheKb / kPhotoCacheEntries);
}

// Decodes a peer's photo no larger than px on its longer side (never enlarged), bounded in what
// it may allocate; a null image for bytes that make none.
QImage decodePhoto(const QByteArray& bytes, int px)
{
    // The reader pulls from this buffer, so the buffer must be open before the first read and is
    // declared first to outlive it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt keeps this limit as a static setting, so the call applies to the image readers of the
    // whole process and not just to this one.
    reader.setAllocationLimit(kPhotoAllocationLimitMb);
    const QSize bound(px, px);
    // Some formats cannot tell their size before decoding; then full is invalid, the scaled decode
    // is skipped and the check after read() does the shrinking. With px 200, a 4000 x 3000 photo
    // decodes at 200 x 150. With px 100, a 5000 x 10 strip would scale to 100 x 0, which
    // expandedTo lifts to 100 x 1. A px of zero or less means no bound.
    const QSize full = reader.size();
    // The reader scales while it decodes where the format allows (JPEG), which costs far less
    // than the whole picture.
    if (px > 0 && full.isValid() && (full.width() > px || full.height() > px))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Catches what came out larger than px all the same. A failed read is null here, skips the
    // scaling and goes back as it is.
    if (px > 0 && !image.isNull() && (image.width() > px || image.height() > px))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The answer to a sent mail request: the rows, which must be there, and an optional note to show
// with them.
struct SentBody
{
    QList<Mission::Row> rows;
    std::optional<QString> note;

    // Reads the members in one pass and in whatever order they come. Only a missing or unreadable
    // "rows" or a failed finish() makes the answer unusable; a missing note does not.
    static std::optional<SentBody> decode(const QByteArray& bytes)
    {
        JsonPull p(bytes);
        SentBody b;
        bool hasRows = false;
        if (!p.enterObject())
            return std::nullopt;
        QByteArrayView key;
        while (p.member(key)) {
            if (key == "rows") {
                // A null "rows" gives no list, so it fails the decode just as an absent one does,
                // while an empty list passes as no sent mail. If the member comes twice, the last
                // one decides hasRows.
                std::optional<QList<Mission::Row>> rows = p.takeNull() ? std::nullopt : Mission::readRows(p);
                hasRows = rows.has_value();
                if (rows)
                    b.rows = std::move(*rows);
            } else if (key == "note") {
                if (p.takeNull()) {
                    b.note.reset();
                } else {
                    QString note;
                    if (p.string(note))
                        b.note = note;
                }
            } else {
                // The value of an unknown member has to be consumed, or the next member() call
                // would start in the middle of it. This lets a base add members without breaking
                // the list.
                p.skip();
            }
        }
        // Rows already read count for nothing if finish() fails, so a half-good answer never
        // replaces the list on show.
        if (!hasRows || !p.finish())
            return std::nullopt;
        return b;
    }
};

// The status-200-only request of the reading and drafting operations: the body, or the DraftError
// to hand on (the base's own sentence, else fallback).
void direct(QObject* context, const std::optional<HomeBase>& target, const BaseRequest& request,
            const QString& fallback, std::function<void(const MissionStore::Outcome<QByteArray>&)> done)
{
    // Here done runs before direct returns, so a caller must have its own state in order before
    // calling. The done function is called unchecked on each path and must not be empty.
    if (!target || !target->url(request.path)) {
        done({std::nullopt, {kNoBase}});
        return;
    }
    sendToBase(*target, request, context, [fallback, done = std::move(done)](const BaseAnswer& answer) {
        if (answer.kind == BaseAnswer::Kind::noAddress) {
            done({std::nullopt, {kNoBase}});
        } else if (answer.kind == BaseAnswer::Kind::failed) {
            done({std::nullopt, {answer.error.description}});
        } else if (answer.response.status == 200) {
            // The raw body goes on unparsed; callers turn it into a type with decoded(). Other
            // statuses, even 204, count as failures below.
            done({answer.response.body, {}});
        } else if (const std::optional<ErrorBody> e = ErrorBody::decode(answer.response.body)) {
            // A refusal whose body reads as an ErrorBody shows the base's own sentence. Something
            // else, such as a proxy's HTML page with status 502, ends in the fallback.
            done({std::nullopt, {e->error}});
        } else {
            done({std::nullopt, {fallback}});
        }
    });
}

// One try of the sent list, and after a failed first try one more 1.5 s later.
void fetchSent(QObject* context, const HomeBase& target, const BaseRequest& request, int tries,
               std::function<void(const std::optional<SentBody>&)> done)
{
    // The target and request are copied into the callback because a second try needs them after
    // the caller's own variables are gone.
    sendToBase(target, request, context, [context, target, request, tries, done](const BaseAnswer& answer) {
        std::optional<SentBody> got;
        // A 200 whose body does not decode leaves got empty, so it is tried again just like a
        // failed connection.
        if (answer.answeredWith(200))
            got = SentBody::decode(answer.response.body);
        // The count starts at 1: a failure with tries 1 schedules the call with tries 2, and a
        // failure there reports nullopt. So done hears one final result and nothing about the
        // first failure.
        if (got || tries >= 2) {
            done(got);
            return;
        }
        Scheduler::shared().after(kSentRetryAfter, context, [context, target, request, tries, done] {
            fetchSent(context, target, request, tries + 1, done);
        });
    });
}

// Turns direct's bytes into a T. An earlier error passes through untouched; only a body that
// arrived with status 200 and does not parse gets the sentence below.
template <typename T> MissionStore::Outcome<T> decoded(const MissionStore::Outcome<QByteArray>& got)
{
    if (!got.ok())
        return {std::nullopt, got.error};
    if (std::optional<T> value = Json::decode<T>(*got.value))
        return {std::move(value), {}};
    return {std::nullopt, {QStringLiteral("The home base's answer could not be read.")}};
}

QJsonObject postBody(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    QJsonObject o;
    for (const auto& [key, value] : members)
        o.insert(key, value);
    return o;
}

} // namespace

// Chooses the base by kind, falls back to the main one when that base is not set, and hands the
// parsed thread to done. The store itself keeps nothing of it. The comparison is case-sensitive,
// so "Text" would go to the mail base.
void MissionStore::readThread(const QString& ref, const QString& kind,
                              std::function<void(const Outcome<MissionThread>&)> done)
{
    // Only the exact kind "text" is the messages Mac's.
    const std::optional<HomeBase> preferred = kind == QLatin1StringView("text") ? m_textBase : m_mailBase;
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/read");
    request.body = postBody({{QStringLiteral("ref"), ref}, {QStringLiteral("kind"), kind}});
    request.timeout = 60s;
    direct(this, preferred ? preferred : m_base, request, QStringLiteral("The home base could not open it."),
           [done = std::move(done)](const Outcome<QByteArray>& got) { done(decoded<MissionThread>(got)); });
}

// The result lands in m_sent, m_sentNote and m_sentFailed, and done only says that this call is
// over. It also runs at once when a load is already under way or no base can be asked, so it is no
// proof of a new list.
void MissionStore::loadSent(bool fresh, std::function<void()> done)
{
    // Calling an empty std::function throws, so the optional done is wrapped once here.
    const auto finish = [done] {
        if (done)
            done();
    };
    const std::optional<HomeBase> target = m_mailBase ? m_mailBase : m_base;
    BaseRequest request;
    request.path = fresh ? QStringLiteral("/mission/sent?fresh=1") : QStringLiteral("/mission/sent");
    request.timeout = 60s;
    // Must come before m_loadingSent is set: returning after that would leave the flag up and
    // block later loads.
    if (m_loadingSent || !target || !target->url(request.path)) {
        finish();
        return;
    }
    setSentState([this] {
        m_loadingSent = true;
        m_sentFailed = false;
    });
    auto apply = [this, finish](const std::optional<SentBody>& got) {
        setSentState([this, &got] {
            m_loadingSent = false;
            // Success replaces the note too, even with none, which clears an earlier failure
            // message. Failure leaves m_sent alone: with no list yet m_sentFailed becomes true,
            // with one on show it stays false and only the note tells of the trouble.
            if (got) {
                m_sent = got->rows;
                m_sentNote = got->note;
            } else {
                // A list already shown stays shown.
                m_sentFailed = !m_sent.has_value();
                m_sentNote =
                    QStringLiteral("Could not reach the home base for sent mail. Press F5 to try again.");
            }
        });
        finish();
    };
    fetchSent(this, *target, request, 1, apply);
}

// Answers from the cache, or fetches, decodes off the main thread and then caches. On a cache hit
// done runs before this returns. Failures reach done as nullopt without a reason.
void MissionStore::photo(qint64 id, int px, std::function<void(const std::optional<QImage>&)> done)
{
    // The size is part of the key, so photo 7 at 48 and at 96 pixels ("7@48", "7@96") are separate
    // entries.
    const QString key = QString::number(id) + QLatin1Char('@') + QString::number(px);
    // The cache owns what hit points to. Passing *hit makes a cheap shared copy inside the
    // optional, so done's image survives even if a later insert evicts the entry.
    if (const QImage* hit = photoCache().object(key)) {
        done(*hit);
        return;
    }
    const std::optional<HomeBase> target = m_textBase ? m_textBase : m_base;
    BaseRequest request;
    request.path = QStringLiteral("/mission/photo?id=%1&px=%2").arg(id).arg(px);
    request.timeout = 30s;
    if (!target || !target->url(request.path)) {
        done(std::nullopt);
        return;
    }
    sendToBase(*target, request, this, [this, key, px, done = std::move(done)](const BaseAnswer& answer) {
        if (!answer.answeredWith(200)) {
            done(std::nullopt);
            return;
        }
        // Decoding a peer's image is work of its own, bounded in what it may allocate.
        OffThread::run(
            this, [bytes = answer.response.body, px] { return decodePhoto(bytes, px); },
            [key, done](QImage image) {
                // Undecodable bytes are not remembered, so the next call for this photo fetches it
                // again.
                if (image.isNull()) {
                    done(std::nullopt);
                    return;
                }
                // One larger than the whole budget is shown but not kept.
                photoCache().insert(key, new QImage(image), photoCost(image));
                // Hands on the local image and not the cached one, since QCache deletes an object
                // at once when its cost exceeds the budget: 4000 x 4000 at 4 bytes is 62500 KB
                // against 49152.
                done(image);
            });
    });
}

// Fetches a scan as raw bytes and passes them on only after a worker has found pages in them.
void MissionStore::scan(const QString& path, std::function<void(const Outcome<QByteArray>&)> done)
{
    BaseRequest request;
    // Without the encoding, an & or # in the path would end the parameter early; "a&b" travels as
    // "a%26b". The encoded form is plain ASCII, so fromLatin1 loses nothing.
    request.path = QStringLiteral("/mission/scan?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    request.timeout = 90s;
    const QString fallback = QStringLiteral("Could not open that scan.");
    // Only the main base keeps the scans.
    if (!m_base || !m_base->url(request.path)) {
        done({std::nullopt, {kNoBase}});
        return;
    }
    sendToBase(*m_base, request, this, [this, fallback, done = std::move(done)](const BaseAnswer& answer) {
        if (answer.kind != BaseAnswer::Kind::answered) {
            done({std::nullopt,
                  {answer.kind == BaseAnswer::Kind::noAddress ? kNoBase : answer.error.description}});
            return;
        }
        // The answer is only a reference for the length of this callback, so the body is copied
        // (shared, not duplicated) for the worker and for refused.
        const QByteArray body = answer.response.body;
        // Serves two cases: a status other than 200, and a 200 whose body has no pages but may
        // still carry the base's error sentence.
        const auto refused = [fallback, body] {
            const std::optional<ErrorBody> e = ErrorBody::decode(body);
            return DraftError{e ? e->error : fallback};
        };
        if (answer.response.status != 200) {
            done({std::nullopt, refused()});
            return;
        }
        OffThread::run(
            this, [body] { return ScanDocument::hasPages(body); },
            [body, refused, done](bool ok) {
                if (ok)
                    done({body, {}});
                else
                    done({std::nullopt, refused()});
            });
    });
}

// Asks the chip's own base, or the main one if it has none, to write a reply. Nothing is sent to
// the correspondent and no row changes; the parsed draft only goes to done.
void MissionStore::draft(const Mission::Chip& chip, const QString& guide, const QString& from,
                         std::function<void(const Outcome<MissionDraft>&)> done)
{
    // One exact script name makes the kind "text" and any other makes it "email". The guide goes
    // along even when empty, whereas "from" is left out when empty.
    QJsonObject body{{QStringLiteral("ref"), chip.text},
                     {QStringLiteral("kind"), chip.script == QLatin1StringView("brain-imessage-reply")
                                                  ? QStringLiteral("text")
                                                  : QStringLiteral("email")},
                     {QStringLiteral("guide"), guide}};
    if (!from.isEmpty())
        body.insert(QStringLiteral("from"), from);
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/draft");
    request.body = body;
    request.timeout = 150s;
    const std::optional<HomeBase> target = home(chip);
    direct(this, target ? target : m_base, request, QStringLiteral("The home base could not draft that."),
           [done = std::move(done)](const Outcome<QByteArray>& got) { done(decoded<MissionDraft>(got)); });
}

// Builds the JSON for sendMail from the edited fields, taking only inReplyTo and refs from the
// draft.
QJsonObject MissionStore::sendBody(const MissionDraft& draft, const QString& account, const QString& to,
                                   const QString& subject, const QString& body, const QList<ReplyFile>& files)
{
    // Attachments travel inside the JSON as base64, which turns 3 bytes into 4 characters, so 3 MB
    // of files become about 4 MB of body. With no files the member is an empty array, as "refs" is
    // when the draft has none.
    QJsonArray fileList;
    for (const ReplyFile& f : files) {
        fileList.append(QJsonObject{{QStringLiteral("name"), f.name},
                                    {QStringLiteral("type"), f.type},
                                    {QStringLiteral("data"), QString::fromLatin1(f.data.toBase64())}});
    }
    return QJsonObject{
        {QStringLiteral("account"), account},
        {QStringLiteral("to"), to},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("body"), body},
        {QStringLiteral("inReplyTo"), draft.inReplyTo},
        {QStringLiteral("refs"), QJsonArray::fromStringList(draft.refs.value_or(QList<QString>()))},
        {QStringLiteral("files"), fileList}};
}

// Sends once, with no retry. Only a 200 hides the row and shows the notice; after an error the row
// stays in the lists and done gets the reason.
void MissionStore::sendMail(const MissionDraft& draft, const QString& account, const QString& to,
                            const QString& subject, const QString& body, const QString& hideKey,
                            const QList<ReplyFile>& files,
                            std::function<void(const std::optional<DraftError>&)> done)
{
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/send");
    request.body = sendBody(draft, account, to, subject, body, files);
    // Files make the body larger, so such a request gets three times as long.
    request.timeout = files.isEmpty() ? 60s : 180s;
    direct(this, m_mailBase ? m_mailBase : m_base, request,
           QStringLiteral("The home base could not send it."),
           [this, to, hideKey, done = std::move(done)](const Outcome<QByteArray>& got) {
               if (!got.ok()) {
                   done(got.error);
                   return;
               }
               // The replied row leaves the lists.
               setHidden(hideKey, true);
               setNotice(QStringLiteral("Sent to ") + to + QLatin1Char('.'));
               done(std::nullopt);
           });
}

void MissionStore::undoCalendarAdd(const QString& uid, std::function<void()> done)
{
    // The prefix keeps these keys apart from the "path#line" keys that setTodo puts in the same
    // pending set.
    const QString key = QStringLiteral("cal|") + uid;
    // A second press while the first is under way sends nothing and just reports back.
    if (m_pending.contains(key)) {
        if (done)
            done();
        return;
    }
    setPending(key, true);
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/calendar-undo");
    request.body = QJsonObject{{QStringLiteral("uid"), uid}};
    request.timeout = 50s;
    perform(m_mailBase ? m_mailBase : m_base, request,
            [this, key, done = std::move(done)](const std::optional<QByteArray>& reply) {
                if (reply)
                    setNotice(QStringLiteral("Removed from the calendar."));
                // Cleared with or without a reply; otherwise the check above would turn away each
                // later undo of this uid.
                setPending(key, false);
                if (done)
                    done();
            });
}
