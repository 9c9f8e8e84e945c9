// What the mail and messages screens fetch beyond the feed (threads, sent mail, photos, scans),
// and the requests that change something on the user's behalf (drafts, sending, calendar undo).
#include "mission/MissionMail.h"

#include "core/Json.h"
#include "platform/JsonPull.h"
#include "main/BaseRequest.h"
#include "main/MainReplies.h"
#include "mission/MissionJobs.h"
#include "mission/MissionStore.h"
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
#include <tuple>

using namespace std::chrono_literals;

namespace {

constexpr auto kSentRetryAfter = 1500ms;
// A photo larger than this (decoded) is refused rather than allocated.
constexpr int kPhotoAllocationLimitMb = 128;

// The photos of every Mission Control screen, for the life of the process (main thread): at most
// 150 of them and at most kPhotoCacheKb of pixels, the least recently used going first. Each photo
// counts its pixels, and never less than a 150th of the budget, so both limits hold.
constexpr int kPhotoCacheKb = 48 * 1024;
// The floor comes to 49152 / 150 = 327 KB in whole numbers. 150 photos at that cost take 49050 KB
// and fit, while a 151st would make 49377 KB and pushes one out. Changing either constant moves
// this floor with it.
constexpr int kPhotoCacheEntries = 150;

QCache<QString, QImage>& photoCache()
{
    static QCache<QString, QImage> cache(kPhotoCacheKb);
    return cache;
}

// In KB, the unit of the cache's budget. A 200 x 200 photo of 4 bytes a pixel is 156 KB but counts
// as 327; a 1000 x 1000 one counts its own 3906.
qsizetype photoCost(const QImage& image)
{
    return std::max<qsizetype>(image.sizeInBytes() / 1024, kPhotoCacheKb / kPhotoCacheEntries);
}

// Decodes a peer's photo no larger than px on its longer side (never enlarged), bounded in what
// it may allocate; a null image for bytes that make none.
QImage decodePhoto(const QByteArray& bytes, int px)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kPhotoAllocationLimitMb);
    const QSize bound(px, px);
    // Asked before decoding so that the reader can be told its target size. A 4000 x 3000 picture
    // with px 400 is read as 400 x 300. For a very thin one, 5000 x 2 with px 100, the height
    // would round down to 0, which expandedTo lifts to 1.
    const QSize full = reader.size();
    // The reader scales while it decodes where the format allows (JPEG), which costs far less
    // than the whole picture.
    if (px > 0 && full.isValid() && (full.width() > px || full.height() > px))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Catches a picture whose size the reader could not tell beforehand: it was decoded whole,
    // within the allocation limit, and is shrunk only now.
    if (px > 0 && !image.isNull() && (image.width() > px || image.height() > px))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// What /mission/sent answers: the rows, which must be there, and a note that may be missing or
// null.
struct SentBody
{
    QList<Mission::Row> rows;
    std::optional<QString> note;

    // Pulls the members one by one in whatever order they come. A body without rows, or with null
    // for them, is refused as a whole, so the caller never takes a broken answer for an empty
    // list. If rows comes twice the last one decides, and a null there refuses the body too.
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
                // The value has to be consumed even though it is not wanted, or the next call to
                // member would not stand at a key.
                p.skip();
            }
        }
        // Checked last, so rows that were read well are still refused when the rest of the body is
        // not in order.
        if (!hasRows || !p.finish())
            return std::nullopt;
        return b;
    }
};

// One try of the sent list, and after a failed first try one more 1.5 s later.
void fetchSent(QObject* context, const HomeBase& target, const BaseRequest& request, int tries,
               std::function<void(const std::optional<SentBody>&)> done)
{
    // Everything is captured by value because the answer, and the second try after it, come long
    // after this call has returned.
    sendToBase(target, request, context, [context, target, request, tries, done](const BaseAnswer& answer) {
        std::optional<SentBody> got;
        if (answer.answeredWith(200))
            got = SentBody::decode(answer.response.body);
        // Tries count from 1: a failure at 1 waits and calls again with 2, and a failure at 2
        // reports nullopt. A 200 whose body does not decode is a failed try like any other.
        if (got || tries >= 2) {
            done(got);
            return;
        }
        Scheduler::shared().after(kSentRetryAfter, context, [context, target, request, tries, done] {
            fetchSent(context, target, request, tries + 1, done);
        });
    });
}

// Passes a request's own error on unchanged and turns bytes that do not decode into an error too,
// so callers tell success from failure in one place.
template <typename T> MissionMail::Outcome<T> decoded(const MissionMail::Outcome<QByteArray>& got)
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

MissionMail::MissionMail(MissionStore& feed, MissionJobs& jobs, QObject* parent)
    : QObject(parent), m_feed(feed), m_jobs(jobs)
{}

namespace {

// A reply belongs to its chip: the script and the row's reference.
QString unsentKey(const Mission::Chip& chip)
{
    // The line break keeps the two parts from running together: without it "ab" with "c" and "a"
    // with "bc" would share one key.
    return chip.script + u'\n' + chip.text;
}

} // namespace

std::optional<MissionMail::UnsentReply> MissionMail::unsentReply(const Mission::Chip& chip) const
{
    const auto it = m_unsent.constFind(unsentKey(chip));
    if (it == m_unsent.constEnd())
        return std::nullopt;
    // Handed out as a copy, so keeping or forgetting a reply later does not alter what the caller
    // holds.
    return *it;
}

void MissionMail::keepUnsentReply(const Mission::Chip& chip, const UnsentReply& reply)
{
    // One reply is kept for each key; keeping another for the same chip replaces it.
    m_unsent.insert(unsentKey(chip), reply);
}

void MissionMail::forgetUnsentReply(const Mission::Chip& chip)
{
    m_unsent.remove(unsentKey(chip));
}

// Runs a change to the sent list's four fields and announces it at most once, however many of them
// it touches. A field set outside this function would change without a signal.
void MissionMail::setSentState(const std::function<void()>& change)
{
    // make_tuple copies the values. With std::tie the tuple would refer to the members themselves,
    // and the comparison below would never find a difference.
    const auto before = std::make_tuple(m_sent, m_sentNote, m_loadingSent, m_sentFailed);
    change();
    if (std::make_tuple(m_sent, m_sentNote, m_loadingSent, m_sentFailed) != before)
        Q_EMIT sentChanged();
}

// The kind both picks the base and goes into the body as it is. If the preferred base is not set,
// the main one is asked.
void MissionMail::readThread(const QString& ref, const QString& kind,
                             std::function<void(const Outcome<MissionThread>&)> done)
{
    // Only the exact kind "text" is the messages Mac's.
    const std::optional<HomeBase> preferred =
        kind == QLatin1StringView("text") ? m_feed.textBase() : m_feed.mailBase();
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/mission/read"),
                          postBody({{QStringLiteral("ref"), ref}, {QStringLiteral("kind"), kind}}), 60s);
    m_feed.requests().ask(
        this, preferred ? preferred : m_feed.base(), request,
        QStringLiteral("The home base could not open it."),
        [done = std::move(done)](const Outcome<QByteArray>& got) { done(decoded<MissionThread>(got)); });
}

// Loads the sent list into the members and reports through sentChanged; done only says that the
// call is over, not that it worked.
void MissionMail::loadSent(bool fresh, std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    const std::optional<HomeBase> target = m_feed.mailBase() ? m_feed.mailBase() : m_feed.base();
    BaseRequest request;
    request.path = fresh ? QStringLiteral("/mission/sent?fresh=1") : QStringLiteral("/mission/sent");
    request.timeout = 60s;
    // A call made during a load does not join it: its done runs at once, before the list has
    // arrived. Without a usable address nothing is changed either, so an earlier list and note
    // stay as they are.
    if (m_loadingSent || !target || !target->url(request.path)) {
        finish();
        return;
    }
    // Set before the request goes out, since m_loadingSent is what turns a second call away. An
    // earlier failure is cleared here, which is why the success path below does not touch
    // m_sentFailed.
    setSentState([this] {
        m_loadingSent = true;
        m_sentFailed = false;
    });
    auto apply = [this, finish](const std::optional<SentBody>& got) {
        // Both results end the loading state, so the next call is let through. After a failure
        // with a list on show, only the note tells of it and m_sentFailed stays false; with no
        // list yet, m_sentFailed becomes true.
        setSentState([this, &got] {
            m_loadingSent = false;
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

void MissionMail::photo(qint64 id, int px, std::function<void(const std::optional<QImage>&)> done)
{
    // The size is part of the key, so photo 42 at 96 and at 400 pixels are two entries, "42@96"
    // and "42@400", each fetched and counted by itself.
    const QString key = QString::number(id) + QLatin1Char('@') + QString::number(px);
    if (const QImage* hit = photoCache().object(key)) {
        // A hit calls done before photo returns, as a missing address does below; other answers
        // come later. Callers must be ready for both.
        done(*hit);
        return;
    }
    const std::optional<HomeBase> target = m_feed.textBase() ? m_feed.textBase() : m_feed.base();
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
                // Nothing is stored for bytes that make no picture, so the next call for the same
                // photo asks the base again.
                if (image.isNull()) {
                    done(std::nullopt);
                    return;
                }
                // One larger than the whole budget is shown but not kept.
                photoCache().insert(key, new QImage(image), photoCost(image));
                done(image);
            });
    });
}

void MissionMail::scan(const QString& path, std::function<void(const Outcome<QByteArray>&)> done)
{
    BaseRequest request;
    // Everything with a meaning in a URL is encoded, slashes too, so the path stays one query
    // value: "a b/c&d" is sent as "a%20b%2Fc%26d".
    request.path = QStringLiteral("/mission/scan?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    request.timeout = 90s;
    const QString fallback = QStringLiteral("Could not open that scan.");
    // Only the main base keeps the scans.
    const std::optional<HomeBase> base = m_feed.base();
    if (!base || !base->url(request.path)) {
        done({std::nullopt, {MissionRequests::noBase()}});
        return;
    }
    sendToBase(*base, request, this, [this, fallback, done = std::move(done)](const BaseAnswer& answer) {
        // No HTTP answer at all, so there is no body to look into; the text comes from the
        // connection error or says that there is no base.
        if (answer.kind != BaseAnswer::Kind::answered) {
            done({std::nullopt,
                  {answer.kind == BaseAnswer::Kind::noAddress ? MissionRequests::noBase()
                                                              : answer.error.description}});
            return;
        }
        const QByteArray body = answer.response.body;
        // Prefers the reason the base gives in the body and falls back to the general sentence
        // when the body is no error record. Used for a refused status and for a 200 without pages
        // alike.
        const auto refused = [fallback, body] {
            const std::optional<ErrorBody> e = ErrorBody::decode(body);
            return DraftError{e ? e->error : fallback};
        };
        if (answer.response.status != 200) {
            done({std::nullopt, refused()});
            return;
        }
        // A 200 alone does not prove a scan, so the body is checked for pages away from the
        // calling thread before it is handed on. The captured QByteArray shares its data, so
        // passing it along copies no bytes.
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

void MissionMail::draft(const Mission::Chip& chip, const QString& guide, const QString& from,
                        std::function<void(const Outcome<MissionDraft>&)> done)
{
    // The kind follows from the script: only "brain-imessage-reply" asks for a text message, and
    // every other chip gets an email draft.
    QJsonObject body{{QStringLiteral("ref"), chip.text},
                     {QStringLiteral("kind"), chip.script == QLatin1StringView("brain-imessage-reply")
                                                  ? QStringLiteral("text")
                                                  : QStringLiteral("email")},
                     {QStringLiteral("guide"), guide}};
    // Without a chosen sender the key is left out rather than sent empty.
    if (!from.isEmpty())
        body.insert(QStringLiteral("from"), from);
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/draft"), body, 150s);
    // The chip's own home is asked first, and the main base when it has none.
    const std::optional<HomeBase> target = m_feed.home(chip);
    m_feed.requests().ask(
        this, target ? target : m_feed.base(), request, QStringLiteral("The home base could not draft that."),
        [done = std::move(done)](const Outcome<QByteArray>& got) { done(decoded<MissionDraft>(got)); });
}

QJsonObject MissionMail::sendBody(const MissionDraft& draft, const QString& account, const QString& to,
                                  const QString& subject, const QString& body, const QList<ReplyFile>& files)
{
    // JSON holds no raw bytes, so each file travels as base64, 4 characters for every 3 bytes: the
    // bytes of "Hi!" become "SGkh". Files therefore grow by about a third on the way.
    QJsonArray fileList;
    for (const ReplyFile& f : files) {
        fileList.append(QJsonObject{{QStringLiteral("name"), f.name},
                                    {QStringLiteral("type"), f.type},
                                    {QStringLiteral("data"), QString::fromLatin1(f.data.toBase64())}});
    }
    // Every key is present in every request: a draft without refs sends an empty array, and so
    // does a mail without files.
    return QJsonObject{
        {QStringLiteral("account"), account},
        {QStringLiteral("to"), to},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("body"), body},
        {QStringLiteral("inReplyTo"), draft.inReplyTo},
        {QStringLiteral("refs"), QJsonArray::fromStringList(draft.refs.value_or(QList<QString>()))},
        {QStringLiteral("files"), fileList}};
}

void MissionMail::sendMail(const MissionDraft& draft, const QString& account, const QString& to,
                           const QString& subject, const QString& body, const QString& hideKey,
                           const QList<ReplyFile>& files,
                           std::function<void(const std::optional<DraftError>&)> done)
{
    // Files are sent inside this same body, so a mail that has any gets 180 s instead of 60.
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/mission/send"), sendBody(draft, account, to, subject, body, files),
                          files.isEmpty() ? 60s : 180s);
    m_feed.requests().ask(this, m_feed.mailBase() ? m_feed.mailBase() : m_feed.base(), request,
                          QStringLiteral("The home base could not send it."),
                          [this, to, hideKey, done = std::move(done)](const Outcome<QByteArray>& got) {
                              // On failure the row is left as it was and no notice is set; the
                              // caller alone receives the reason.
                              if (!got.ok()) {
                                  done(got.error);
                                  return;
                              }
                              // The replied row leaves the lists.
                              m_jobs.setHidden(hideKey, true);
                              // Set after the row is hidden and before done, so the callback sees
                              // both. Unlike a finished job, this starts no timer: the key stays
                              // hidden until something calls setHidden with false.
                              m_feed.setNotice(QStringLiteral("Sent to ") + to + QLatin1Char('.'));
                              done(std::nullopt);
                          });
}
