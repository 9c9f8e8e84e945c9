/*
 * Turns the draft and images into stream events and keeps the draft in step with the stored copy
 * and the base. Text changes pass through setDraft, which saves them and restarts one delayed
 * push, unless the text came from another device. send empties the composer, records the message
 * in the transcript or the scheduled list, and then hands it to the stream. cancelScheduled and
 * stopReply go the other way, through mergeBack. The stream reports back through delivered and
 * remoteDraft.
 */
#include "session/ChatComposer.h"

#include "core/Drafts.h"
#include "core/LocalBase.h"
#include "core/SeenTimes.h"
#include "main/ContentModel.h"
#include "platform/Scheduler.h"
#include "session/ChatAlert.h"
#include "session/ChatRef.h"
#include "session/ChatRequest.h"
#include "session/ChatStream.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The text of a message that has images only. mergeBack compares against it, so taking such a
// message back does not type it into the draft.
const QString kPhoto = QStringLiteral("(photo)");

QList<QString> base64(const QList<QByteArray>& images)
{
    QList<QString> out;
    out.reserve(images.size());
    for (const QByteArray& image : images)
        out.append(QString::fromLatin1(image.toBase64()));
    return out;
}

// The base's copy of the draft. What comes back is not read: the copy on this computer is already
// saved, and the next change sends the text of that moment. Only a 404 counts: the base no longer
// knows the chat, so its list is read at once (it is not polled while a chat is open), and the chat
// leaves the window's list when the base has removed it.
void pushDraftTo(ContentModel& content, const QString& baseId, const QString& remoteId, const QString& text)
{
    if (baseId == LocalBase::phoneId())
        return;
    BaseRequest request;
    request.method = "PUT";
    request.timeout = ChatComposer::kPushTimeout;
    request.body = QJsonObject{{QStringLiteral("text"), text},
                               {QStringLiteral("at"), double(Scheduler::shared().nowMs())},
                               {QStringLiteral("from"), deviceId()}};
    ChatRequest::send(content.bases(), baseId, remoteId, QStringLiteral("/draft"), request, &content,
                      [content = &content, baseId](const BaseAnswer& answer) {
                          if (!answer.answeredWith(404))
                              return;
                          // The base is looked up again by id when the answer arrives, because it
                          // may have left the list during the request.
                          if (const std::optional<HomeBase> base =
                                  ChatRequest::findBase(content->bases(), baseId))
                              content->fetchSessions(*base);
                      });
}

} // namespace

// m_lastTyped starts at the epoch, so a remote draft that arrives before any typing here falls
// outside the typing window and is taken.
ChatComposer::ChatComposer(ChatRef& chat, ChatStream& stream, QObject* parent)
    : QObject(parent), m_chat(chat), m_stream(stream),
      m_sendError(new ChatAlert(QStringLiteral("Couldn't send"), this)),
      m_lastTyped(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
      m_sendTime(Scheduler::shared().now().addSecs(3600))
{
    connect(&stream, &ChatStream::delivered, this, &ChatComposer::delivered);
    connect(&stream, &ChatStream::remoteDraftReceived, this, &ChatComposer::remoteDraft);
}

void ChatComposer::setDraft(const QString& text)
{
    if (text == m_draft)
        return;
    m_draft = text;
    Q_EMIT changed();
    draftChanged();
}

void ChatComposer::draftChanged()
{
    // The local save comes first, so the text is kept even when the chat is no longer found and no
    // push follows.
    saveDraft(m_draft, m_chat.key());
    // Text just taken from another device is not pushed back, or two devices would echo each
    // other. Any other text drops the marker, so typing that same text again later counts as the
    // user's own.
    if (m_remoteDraftText && m_draft == *m_remoteDraftText)
        return;
    m_remoteDraftText.reset();
    m_lastTyped = Scheduler::shared().now();
    // Replaces the push still waiting: a run of keystrokes leads to one request, carrying the last
    // text.
    Scheduler::shared().cancel(m_push);
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // Bound to the main window's list, not to this screen: text typed just before the chat closed
    // still reaches the base.
    ContentModel* content = &m_chat.content();
    m_push = Scheduler::shared().after(
        kPushDelay, content,
        [content, key = m_chat.key(), baseId = chat->baseId, remoteId = chat->remoteId, text = m_draft] {
            // A chat that left the list meanwhile takes no more pushes.
            if (content->session(key))
                pushDraftTo(*content, baseId, remoteId, text);
        });
}

void ChatComposer::pushDraft(const QString& text)
{
    // Pushes at once, without the typing delay; send uses it to empty the base's copy.
    const std::optional<Session> chat = m_chat.get();
    if (chat)
        pushDraftTo(m_chat.content(), chat->baseId, chat->remoteId, text);
}

bool ChatComposer::addAttachment(const QByteArray& jpeg)
{
    if (m_attachments.size() >= kMaxImages)
        return false;
    m_attachments.append(jpeg);
    Q_EMIT changed();
    return true;
}

void ChatComposer::removeAttachment(qsizetype index)
{
    // An index outside the list is ignored without a signal.
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    Q_EMIT changed();
}

bool ChatComposer::canSend() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || chat->atDesk)
        return false;
    return !m_draft.trimmed().isEmpty() || !m_attachments.isEmpty();
}

void ChatComposer::send(const std::optional<QDateTime>& at)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || chat->atDesk)
        return;
    QString text = m_draft.trimmed();
    if (text.isEmpty()) {
        if (m_attachments.isEmpty())
            return;
        text = kPhoto;
    }
    const bool phone = chat->baseId == LocalBase::phoneId();
    // Checked before anything is cleared, so a message without an address leaves text and images
    // as they were.
    if (!phone && !ChatRequest::streamUrl(m_chat.content().bases(), chat->baseId, chat->remoteId)) {
        // Nothing can carry the message (no base, or none of its routes or the chat's id forms an
        // address): it stays in the composer, and the user learns why.
        m_sendError->set(ChatRequest::noAddressSentence());
        return;
    }
    // Copied out here because the composer is emptied before the message is built.
    const QList<QByteArray> images = m_attachments;

    // The waiting push goes first, or the old text could reach the base after the empty one. The
    // images are cleared before setDraft, so its changed signal already finds both text and images
    // gone.
    Scheduler::shared().cancel(m_push);
    pushDraft(QString());
    m_attachments.clear();
    setDraft(QString());

    const QDateTime now = Scheduler::shared().now();
    if (!at) {
        const StreamMessage message = StreamMessage::make(MessageRole::stdin, text, images);
        m_chat.update([&](Session& s) {
            s.messages.append(message);
            s.lastActivity = now;
        });
        // A phone chat's agent takes it at once; a base's message waits until the base has it.
        if (!phone)
            m_stream.addWaiting(message.id, text);
        // stopReply switches dropping on; a new message switches it off before it leaves, so that
        // its own reply is not dropped.
        m_stream.setDropReplies(false);
        m_stream.setAwaitingReply(true);
    } else {
        // A scheduled message stays out of the transcript here. It leaves this list through
        // delivered or cancelScheduled.
        m_scheduled.append({QUuid::createUuid(), *at, text, images});
    }
    Q_EMIT changed();
    m_stream.send(StreamEvent::makeStdin(chat->remoteId, text, base64(images),
                                         at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt));
}

void ChatComposer::setSendTime(const QDateTime& when)
{
    if (m_sendTime == when)
        return;
    m_sendTime = when;
    Q_EMIT changed();
}

void ChatComposer::openSendLater(bool resetTime)
{
    if (!canSend())
        return;
    if (resetTime)
        m_sendTime = Scheduler::shared().now().addSecs(3600);
    m_scheduling = true;
    Q_EMIT changed();
}

void ChatComposer::confirmSendLater()
{
    // The sheet closes before send runs, so it is gone even when send returns early, for example
    // because the chat has gone to the desk.
    m_scheduling = false;
    Q_EMIT changed();
    send(m_sendTime);
}

void ChatComposer::cancelSendLater()
{
    m_scheduling = false;
    Q_EMIT changed();
}

QList<ScheduledItem> ChatComposer::scheduled() const
{
    QList<ScheduledItem> sorted = m_scheduled;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScheduledItem& a, const ScheduledItem& b) { return a.when < b.when; });
    return sorted;
}

void ChatComposer::cancelScheduled(const ScheduledItem& item)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // The event names the message by its time in milliseconds, the same value send passed along.
    // The local list goes by id, so entries with an equal time stay.
    m_stream.send(StreamEvent::makeCancel(chat->remoteId, item.when.toMSecsSinceEpoch()));
    m_scheduled.removeIf([&item](const ScheduledItem& s) { return s.id == item.id; });
    mergeBack(item.text, item.images);
    Q_EMIT changed();
}

// Puts a message back above what has been typed since: "a" returning to a draft "b" gives "a", a
// line break, then "b". Images are added after setDraft and without a signal, so callers emit
// changed afterwards.
void ChatComposer::mergeBack(const QString& text, const QList<QByteArray>& images)
{
    const QString back = text == kPhoto ? QString() : text;
    setDraft(m_draft.isEmpty() ? back : back + u'\n' + m_draft);
    for (const QByteArray& image : images) {
        // Images over the limit are left out: with 3 attached and 2 coming back, only the first of
        // the two fits.
        if (m_attachments.size() >= kMaxImages)
            break;
        m_attachments.append(image);
    }
}

bool ChatComposer::canTakeBack() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || !ChatRequest::findBase(m_chat.content().bases(), chat->baseId))
        return false;
    return std::any_of(chat->messages.cbegin(), chat->messages.cend(),
                       [](const StreamMessage& m) { return m.role == MessageRole::stdin; });
}

void ChatComposer::stopReply()
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // A phone-alone chat stops too: its agent takes the cancel.
    if (chat->baseId != LocalBase::phoneId() &&
        !ChatRequest::findBase(m_chat.content().bases(), chat->baseId))
        return;
    // Searched from the end, since the newest user message may be followed by parts of its reply.
    qsizetype last = -1;
    for (qsizetype i = chat->messages.size() - 1; i >= 0; --i) {
        if (chat->messages[i].role == MessageRole::stdin) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return;
    const StreamMessage taken = chat->messages[last];
    m_stream.send(StreamEvent::makeCancel(chat->remoteId));
    // Cuts the message and whatever follows it: with user, reply, user, reply, last is 2 and the
    // first two stay. The minimum keeps resize from growing a transcript that is already shorter
    // than the copy read above.
    m_chat.update([last](Session& s) { s.messages.resize(std::min(last, s.messages.size())); });
    mergeBack(taken.text, taken.images);
    m_stream.setDropReplies(true);
    m_stream.setAwaitingReply(false);
    m_stream.setTurnBusy(false);
    Q_EMIT changed();
}

void ChatComposer::restore()
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // The stored text only fills an empty composer, so coming back into view does not overwrite
    // what is there.
    if (m_draft.isEmpty())
        setDraft(draftText(m_chat.key()));
    // A draft this device pushed itself is skipped by its device id. Another device's draft wins
    // when the composer is empty or its time is strictly later than the stored one.
    if (chat->draft && chat->draft->from != deviceId() &&
        (m_draft.isEmpty() || double(chat->draft->at) > draftSavedAt(m_chat.key()))) {
        // Set before setDraft, because draftChanged compares against it to decide whether to push.
        m_remoteDraftText = chat->draft->text;
        setDraft(chat->draft->text);
    }
    // A message already held is not replaced, and the timer check keeps a second restore from
    // starting another countdown.
    if (!m_pending)
        m_pending = takePendingMessage(m_chat.key());
    if (m_pending && !m_pendingTimer)
        m_pendingTimer = Scheduler::shared().after(kPendingDelay, this, [this] { flushPending(); });
}

void ChatComposer::flushPending()
{
    // Reached from the timer or from the screen going away, whichever is first. Cancelling the
    // timer and emptying m_pending before sending keeps the message from going out twice.
    Scheduler::shared().cancel(m_pendingTimer);
    m_pendingTimer = 0;
    if (!m_pending)
        return;
    const QString text = *std::exchange(m_pending, std::nullopt);
    setDraft(text);
    send();
}

// A delivery carries no id, so the match is on text and image count. Of two equal messages set for
// 9:00 and 10:00, the 9:00 one goes.
void ChatComposer::delivered(const QString& text, qsizetype imageCount)
{
    // The base delivered a message of its own schedule: the earliest one it can be goes.
    const QList<ScheduledItem> byTime = scheduled();
    for (const ScheduledItem& item : byTime) {
        if (item.text == text && item.images.size() == imageCount) {
            m_scheduled.removeIf([&item](const ScheduledItem& s) { return s.id == item.id; });
            Q_EMIT changed();
            return;
        }
    }
}

void ChatComposer::remoteDraft(const QString& text)
{
    // The limit itself still counts as typing: 2000 ms after the last change the text is refused,
    // at 2001 ms it is taken.
    if (m_lastTyped.msecsTo(Scheduler::shared().now()) <= kTypingWindow.count())
        return;
    if (m_draft == text)
        return;
    m_remoteDraftText = text;
    setDraft(text);
}
