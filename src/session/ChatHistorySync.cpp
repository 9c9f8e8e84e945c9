/*
 * Builds a chat's message list from several sources and keeps its saved copy up to date.
 * initialLoad() reads the saved file first, then merges the newest history page from the base, and
 * turns to the desk's messages only when no page was merged; loadOlder() later puts earlier pages
 * in front. The merge functions take the current list and return a new one, which is stored
 * through ChatRef::update(). Two members guard the saving: m_localLoaded holds it back until the
 * file has been read, and m_seen remembers the list last dealt with, so messagesChanged() can tell
 * new messages from other changes.
 */
#include "session/ChatHistorySync.h"

#include "core/ChatHistory.h"
#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/SeenTimes.h"
#include "main/ContentModel.h"
#include "platform/Scheduler.h"
#include "session/ChatRef.h"
#include "session/ChatRequest.h"
#include "session/ReplyMerge.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace {

MessageRole roleOf(const QString& role)
{
    // Any role other than "stdin" counts as the agent's, unknown ones included.
    return role == QLatin1StringView("stdin") ? MessageRole::stdin : MessageRole::stdout;
}

qint64 msOf(const QDateTime& time)
{
    return time.toMSecsSinceEpoch();
}

QDateTime timeOf(double ms)
{
    // floor() rounds down on both sides of zero, where a plain cast would round towards it: -0.5
    // becomes -1, and 1500.9 becomes 1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms)), Qt::UTC);
}

// A stored or received time as the whole number a query carries; 0 for one that has no such form.
qint64 wholeNumber(double ms)
{
    // Casting a double outside the range of qint64 is undefined, so the check comes first. The
    // largest qint64 has no exact double and rounds up to 2^63, which is already out of range;
    // hence >= and not >.
    if (!std::isfinite(ms) || ms >= double(std::numeric_limits<qint64>::max()) ||
        ms <= double(std::numeric_limits<qint64>::min()))
        return 0;
    return qint64(ms);
}

// A page's turns as messages. An agent turn right after a user turn may hold the terminal's echo of
// that user's words ahead of the reply, as a snapshot does; it goes, so that cleanup does not join
// it to the reply's first sentence.
QList<StreamMessage> messagesOf(const QList<HistoryTurn>& turns)
{
    QList<StreamMessage> out;
    out.reserve(turns.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        StreamMessage m = turns[i].message();
        // The echo is looked for only against the turn just before it on the same page, so the
        // first turn of a page is left as it came.
        if (m.role == MessageRole::stdout && i > 0 && roleOf(turns[i - 1].role) == MessageRole::stdin)
            m.text = ReplyMerge::withoutEcho(m.text, turns[i - 1].text);
        out.append(m);
    }
    return out;
}

} // namespace

std::optional<HistoryTurn> HistoryTurn::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    HistoryTurn turn{r.string(QLatin1StringView("role")), r.string(QLatin1StringView("text")),
                     r.number(QLatin1StringView("at"))};
    if (!r.ok())
        return std::nullopt;
    return turn;
}

StreamMessage HistoryTurn::message() const
{
    StreamMessage m;
    // Each call makes a fresh id, so the same turn fetched twice gives two ids. That is why the
    // merges with fetched turns compare role and text, or times, and not ids.
    m.id = QUuid::createUuid();
    m.role = roleOf(role);
    m.text = text;
    m.timestamp = timeOf(at);
    return m;
}

std::optional<HistoryReply> HistoryReply::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    HistoryReply reply;
    // Both fields may stay unset. loadHistory() and catchUpDesk() then stop, loadOlder() takes
    // unset messages as an empty page, and an unset more counts as false.
    reply.messages = r.optList<HistoryTurn>(QLatin1StringView("messages"), &HistoryTurn::fromJson);
    reply.more = r.optBoolean(QLatin1StringView("more"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}

ChatHistorySync::ChatHistorySync(ChatRef& chat, QObject* parent) : QObject(parent), m_chat(chat)
{
    connect(&chat, &ChatRef::messagesChanged, this, &ChatHistorySync::messagesChanged);
}

ChatHistorySync::~ChatHistorySync()
{
    // A save still waiting for its delay would be lost with this object, so it is written now.
    // This reads m_chat, so the ChatRef has to outlive the sync.
    if (Scheduler::shared().isActive(m_save))
        saveHistory(m_seen, m_chat.key());
}

void ChatHistorySync::readLocal(std::function<void()> then)
{
    // Once the file is in, the callback runs at once, inside this call. Before that it joins
    // m_afterRead, and only the first caller starts the read.
    if (m_localLoaded) {
        then();
        return;
    }
    m_afterRead.append(std::move(then));
    if (m_reading)
        return;
    m_reading = true;
    // Read off the main thread: a long history never stalls the window.
    ChatHistory::load(m_chat.key(), this, [this](const QList<StreamMessage>& saved) {
        m_reading = false;
        m_localLoaded = true;
        m_chat.update([&](Session& s) {
            s.messages = mergeLocal(s.messages, saved);
            // m_seen takes a shared copy of the merged list, so messagesChanged() does not mistake
            // this merge for new messages.
            m_seen = s.messages;
        });
        Q_EMIT merged();
        // The waiting callbacks run in the order they were added, after the merged list is in
        // place; the exchange leaves m_afterRead empty, so none runs twice.
        const QList<std::function<void()>> waiting = std::exchange(m_afterRead, {});
        for (const std::function<void()>& next : waiting)
            next();
    });
}

QList<StreamMessage> ChatHistorySync::mergeLocal(const QList<StreamMessage>& current,
                                                 const QList<StreamMessage>& saved)
{
    if (current.isEmpty())
        return saved;
    if (saved.isEmpty())
        return current;
    QSet<QUuid> savedIds;
    for (const StreamMessage& m : saved)
        savedIds.insert(m.id);
    // One shared id is enough to show that the current list already builds on the saved one, and
    // joining them would double messages. With A, B saved, a current list of A, B, C is returned
    // as it is, while a current list of just C gives A, B, C.
    for (const StreamMessage& m : current) {
        if (savedIds.contains(m.id))
            return current;
    }
    // What arrived before the file was read is newer than anything in it.
    return saved + current;
}

void ChatHistorySync::initialLoad()
{
    // The saved messages must be in before the page is merged, because mergeHistory() takes images
    // and newer messages from them.
    readLocal([this] {
        loadHistory([this](bool merged) {
            if (!merged)
                catchUpDesk();
        });
    });
}

// Every path calls done once, with nullopt for a missing chat, a status other than 200 or a body
// that does not decode. loadOlder() relies on this to clear its loading flag. For a missing chat
// the call comes before fetch() returns.
void ChatHistorySync::fetch(const QString& query,
                            std::function<void(const std::optional<HistoryReply>&)> done)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat) {
        done(std::nullopt);
        return;
    }
    BaseRequest request;
    request.timeout = kTimeout;
    ChatRequest::send(m_chat.content().bases(), chat->baseId, chat->remoteId,
                      QStringLiteral("/history?") + query, request, this,
                      [done = std::move(done)](const BaseAnswer& answer) {
                          if (!answer.answeredWith(200)) {
                              done(std::nullopt);
                              return;
                          }
                          done(Json::decode<HistoryReply>(answer.response.body));
                      });
}

void ChatHistorySync::loadHistory(std::function<void(bool merged)> done)
{
    const std::optional<Session> chat = m_chat.get();
    // A phone chat, or one whose base is not in the list, has no page to fetch; false then sends
    // initialLoad() on to catchUpDesk().
    if (!chat || chat->baseId == LocalBase::phoneId() ||
        !ChatRequest::findBase(m_chat.content().bases(), chat->baseId)) {
        done(false);
        return;
    }
    fetch(QStringLiteral("limit=%1").arg(kPageSize), [this, done](const std::optional<HistoryReply>& reply) {
        if (!reply || !reply->messages || reply->messages->isEmpty() || !m_chat.get()) {
            done(false);
            return;
        }
        const QList<HistoryTurn>& turns = *reply->messages;
        // The smallest time is searched for, so nothing depends on the order of the turns: 300,
        // 100, 200 gives 100. It becomes the point before which loadOlder() asks for more.
        double oldest = turns.first().at;
        for (const HistoryTurn& t : turns)
            oldest = std::min(oldest, t.at);
        m_oldestAt = oldest;
        m_more = reply->more.value_or(false);
        Q_EMIT changed();
        m_chat.update([&](Session& s) {
            const QList<StreamMessage> merged = mergeHistory(s.messages, turns);
            // A changed list is written at once, without kSaveDelay, and recorded in m_seen so
            // that messagesChanged() does not plan a second save for it.
            if (merged != s.messages) {
                s.messages = merged;
                saveHistory(merged, m_chat.key());
                m_seen = merged;
            }
        });
        Q_EMIT merged();
        // True means that a page came and was merged, even when the list stayed the same.
        done(true);
    });
}

QList<StreamMessage> ChatHistorySync::mergeHistory(const QList<StreamMessage>& current,
                                                   const QList<HistoryTurn>& turns)
{
    // Each local message lends its images once. If two messages with the same text have different
    // images, the first matching turn gets the first one's and the next turn the second one's.
    QSet<QUuid> used;
    QList<StreamMessage> history = messagesOf(turns);
    // Starting at minus infinity means that an empty page keeps all local messages.
    double newest = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const HistoryTurn& turn = turns[i];
        StreamMessage& m = history[i];
        const QString wanted = m.text.trimmed();
        // Only this computer holds the images: the first unused local message that matches lends its own.
        for (const StreamMessage& local : current) {
            if (local.images.isEmpty() || local.role != m.role || used.contains(local.id))
                continue;
            if (local.text.trimmed() == wanted) {
                m.images = local.images;
                used.insert(local.id);
                break;
            }
        }
        newest = std::max(newest, turn.at);
    }

    QList<StreamMessage> rest;
    for (const StreamMessage& m : current) {
        // The page stands for everything up to its newest turn, so local messages from that time
        // or earlier are dropped, those older than the page included. With newest at 1000.5, a
        // message at 1000 goes and one at 1001 stays.
        if (double(msOf(m.timestamp)) > newest)
            rest.append(m);
    }
    // When the page ends with the agent's reply, newer local messages ahead of the next user
    // message are taken as part of that same reply. If the page ends with an agent turn at 200 and
    // the local list goes on with agent 210, user 300, agent 310, only the last two are kept.
    if (!turns.isEmpty() && turns.last().role == QLatin1StringView("stdout")) {
        qsizetype firstUser = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i].role == MessageRole::stdin) {
                firstUser = i;
                break;
            }
        }
        if (firstUser >= 0) {
            rest = rest.mid(firstUser);
        } else {
            // With no newer user message, all that is left belongs to the finished reply, except
            // the status lines, which the page does not carry.
            rest.removeIf([](const StreamMessage& m) { return m.role != MessageRole::status; });
        }
    }
    return history + rest;
}

void ChatHistorySync::catchUpDesk()
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // The key is taken before the request goes out, so the sync time and the save go under the
    // chat that was asked about.
    const QString key = m_chat.key();
    const qint64 since = wholeNumber(deskSyncedAt(key));
    BaseRequest request;
    request.timeout = kTimeout;
    ChatRequest::send(m_chat.content().bases(), chat->baseId, chat->remoteId,
                      QStringLiteral("/desk?since=") + QString::number(since), request, this,
                      [this, key](const BaseAnswer& answer) {
                          // A failed or empty answer leaves the stored sync time alone, so the
                          // next call asks from the same point again.
                          if (!answer.answeredWith(200))
                              return;
                          const std::optional<HistoryReply> reply =
                              Json::decode<HistoryReply>(answer.response.body);
                          if (!reply || !reply->messages || reply->messages->isEmpty())
                              return;
                          double newest = reply->messages->first().at;
                          for (const HistoryTurn& t : *reply->messages)
                              newest = std::max(newest, t.at);
                          // The next request starts from this time cut to a whole number. 1500.9
                          // is sent as 1500, so a turn may come a second time; mergeDesk() skips
                          // it then.
                          setDeskSyncedAt(newest, key);
                          m_chat.update([&](Session& s) {
                              const QList<StreamMessage> merged = mergeDesk(s.messages, *reply->messages);
                              if (merged != s.messages) {
                                  s.messages = merged;
                                  saveHistory(merged, key);
                                  m_seen = merged;
                              }
                          });
                          Q_EMIT merged();
                      });
}

QList<StreamMessage> ChatHistorySync::mergeDesk(const QList<StreamMessage>& current,
                                                const QList<HistoryTurn>& turns)
{
    QList<StreamMessage> work = current;
    for (const HistoryTurn& turn : turns) {
        const MessageRole role = roleOf(turn.role);
        // The search runs over work and not current, so turns added earlier in this loop count as
        // well. Role and exact text decide; the time does not.
        const bool known = std::any_of(work.cbegin(), work.cend(), [&](const StreamMessage& m) {
            return m.role == role && m.text == turn.text;
        });
        if (known)
            continue;
        const QDateTime at = timeOf(turn.at);
        // The turn goes before the first message that is later than it, or at the end if there is
        // none. Among times 100, 200, 300, a turn at 200 lands at index 2, after its equal.
        qsizetype p = work.size();
        for (qsizetype i = 0; i < work.size(); ++i) {
            if (double(msOf(work[i].timestamp)) > turn.at) {
                p = i;
                break;
            }
        }
        if (role == MessageRole::stdin) {
            StreamMessage mark = StreamMessage::make(MessageRole::system, QStringLiteral("At the desk"));
            mark.timestamp = at;
            // The mark takes the place found and p moves on by one, so the user's line follows
            // directly below it.
            work.insert(p++, mark);
        }
        StreamMessage line = turn.message();
        work.insert(p, line);
    }
    return work;
}

void ChatHistorySync::loadOlder()
{
    // Without a first page there is no time to ask before, and a second call during a running one
    // would fetch the same page twice.
    if (!m_oldestAt || m_loadingOlder)
        return;
    setLoadingOlder(true);
    fetch(QStringLiteral("before=%1&limit=%2").arg(wholeNumber(*m_oldestAt)).arg(kPageSize),
          [this](const std::optional<HistoryReply>& reply) {
              if (!reply || !m_chat.get()) {
                  // The oldest time and m_more stay as they were, so the same page can be asked
                  // for again.
                  setLoadingOlder(false);
                  return;
              }
              const QList<HistoryTurn> turns = reply->messages.value_or(QList<HistoryTurn>());
              const QList<StreamMessage> page = messagesOf(turns);
              // The page goes in front without any comparison with the messages already there; the
              // before time is what keeps the two apart.
              m_chat.update([&page](Session& s) { s.messages = page + s.messages; });
              // An empty page has no oldest time, so the old one is kept.
              if (!turns.isEmpty()) {
                  double oldest = turns.first().at;
                  for (const HistoryTurn& t : turns)
                      oldest = std::min(oldest, t.at);
                  m_oldestAt = oldest;
              }
              // Set ahead of setLoadingOlder(false), whose changed signal then announces both
              // values.
              m_more = reply->more.value_or(false);
              setLoadingOlder(false);
          });
}

void ChatHistorySync::setLoadingOlder(bool loading)
{
    if (m_loadingOlder == loading)
        return;
    m_loadingOlder = loading;
    Q_EMIT changed();
}

void ChatHistorySync::messagesChanged()
{
    // Nothing is written before the saved messages are in: that would put a part over the whole.
    if (!m_localLoaded)
        return;
    // The same list as the last save saw: only the chat's record changed. (Comparing the texts would
    // cost a long reply's whole length for every snapshot.)
    const QList<StreamMessage>& messages = m_chat.messages();
    // QList shares its data between copies. As m_seen holds a share, any write to the chat's list
    // moves that list to new storage, so an equal pointer and size prove that nothing was changed,
    // without reading a single text.
    if (messages.constData() == m_seen.constData() && messages.size() == m_seen.size())
        return;
    if (!m_chat.get())
        return;
    m_seen = messages;
    // Each change starts the delay afresh, so a run of quick changes ends in one save after the
    // last of them.
    Scheduler::shared().cancel(m_save);
    const QString key = m_chat.key();
    // The key is fixed now, but m_seen is read when the delay ends, so a merge in between is
    // written too and not overwritten by an older list.
    m_save = Scheduler::shared().after(kSaveDelay, this, [this, key] { saveHistory(m_seen, key); });
}
