#include "main/ChatNaming.h"

#include "core/ChatHistory.h"
#include "core/LocalBase.h"
#include "core/PathSegment.h"
#include "core/SessionCache.h"
#include "main/BaseRequest.h"
#include "main/ContentModel.h"
#include "platform/Scheduler.h"

#include <QTextBoundaryFinder>

namespace {

ChatNaming::PhoneNamer& registeredNamer()
{
    static ChatNaming::PhoneNamer namer;
    return namer;
}

const QString kNothingYet = QStringLiteral("Nothing to name yet.");
const QString kPhoneFailed = QStringLiteral(
    "Claude could not name it. Check the Claude API key in the keyring (account anthropic-api-key).");
const QString kBaseGone = QStringLiteral("That chat's home base is gone from Settings.");
const QString kCouldNot = QStringLiteral("Couldn't name that chat.");

} // namespace

ChatNaming::ChatNaming(ContentModel& content, QObject* parent) : QObject(parent), m_content(content) {}

void ChatNaming::setPhoneNamer(PhoneNamer namer)
{
    registeredNamer() = std::move(namer);
}

ChatNaming::PhoneNamer ChatNaming::phoneNamer()
{
    return registeredNamer();
}

QList<StreamMessage> ChatNaming::transcript(const Session& chat)
{
    QList<StreamMessage> lines;
    for (const StreamMessage& message : chat.messages) {
        if (message.role != MessageRole::stdout && message.role != MessageRole::stdin)
            continue;
        if (message.text.trimmed().isEmpty())
            continue;
        lines.append(message);
    }
    return lines;
}

QString ChatNaming::firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

QList<NamingLine> ChatNaming::homeLines(const QList<StreamMessage>& transcript)
{
    QList<NamingLine> lines;
    for (const StreamMessage& message : transcript.mid(qMax<qsizetype>(0, transcript.size() - maxLines)))
        lines.append({toString(message.role), firstCharacters(message.text, maxCharacters)});
    return lines;
}

ChatNaming::History ChatNaming::phoneHistory(const QList<StreamMessage>& transcript)
{
    History history;
    for (const StreamMessage& message : transcript.mid(qMax<qsizetype>(0, transcript.size() - maxLines)))
        history.append({toString(message.role), message.text});
    return history;
}

std::optional<HomeBase> ChatNaming::base(const QString& id) const
{
    for (const HomeBase& base : m_content.bases()) {
        if (base.id == id)
            return base;
    }
    return std::nullopt;
}

void ChatNaming::nameChat(const Session& chat)
{
    // The sidebar hands over the chat as listed: a running naming keeps a second click quiet.
    if (chat.naming)
        return;
    setNaming(true, chat);
    // A chat as listed carries no messages: its history is read for the transcript, off the main
    // thread. A chat screen hands over the messages it shows.
    if (!chat.messages.isEmpty()) {
        name(chat, transcript(chat));
        return;
    }
    ChatHistory::load(chat.chatKey(), this, [this, chat](const QList<StreamMessage>& messages) {
        Session withHistory = chat;
        withHistory.messages = messages;
        name(chat, transcript(withHistory));
    });
}

void ChatNaming::name(const Session& chat, const QList<StreamMessage>& lines)
{
    if (chat.baseId == LocalBase::phoneId())
        nameOnPhone(chat, lines);
    else
        nameOnBase(chat, lines);
}

void ChatNaming::nameOnPhone(const Session& chat, const QList<StreamMessage>& transcript)
{
    if (transcript.isEmpty()) {
        finish(chat, kNothingYet);
        return;
    }
    const PhoneNamer namer = phoneNamer();
    if (!namer) {
        finish(chat, kPhoneFailed);
        return;
    }
    namer(phoneHistory(transcript), this, [this, chat](const std::optional<QString>& title) {
        if (!title) {
            finish(chat, kPhoneFailed);
            return;
        }
        applyTitle(*title, chat);
        finish(chat, std::nullopt);
    });
}

void ChatNaming::nameOnBase(const Session& chat, const QList<StreamMessage>& transcript)
{
    const std::optional<HomeBase> home = base(chat.baseId);
    if (!home) {
        finish(chat, kBaseGone);
        return;
    }
    // The chat id goes into the path as one segment; an id that could reach another endpoint is
    // never sent.
    const std::optional<QString> segment = PathSegment::encode(chat.remoteId);
    if (!segment) {
        finish(chat, kCouldNot);
        return;
    }
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/sessions/") + *segment + QStringLiteral("/name"),
                          NamingAsk{homeLines(transcript)}.toJson(), requestTimeout);
    const HomeBase target = *home;
    sendToBase(target, request, this, [this, chat, target](const BaseAnswer& answer) {
        switch (answer.kind) {
        case BaseAnswer::Kind::noAddress:
            finish(chat, kBaseGone);
            return;
        case BaseAnswer::Kind::failed:
            finish(chat, QStringLiteral("Can't reach ") + target.name + u'.');
            return;
        case BaseAnswer::Kind::answered:
            break;
        }
        const std::optional<NamingReply> reply = NamingReply::decode(answer.response.body);
        if (answer.response.status == 200 && reply && reply->title) {
            applyTitle(*reply->title, chat);
            finish(chat, std::nullopt);
            return;
        }
        finish(chat, reply && reply->error ? *reply->error : kCouldNot);
    });
}

void ChatNaming::finish(const Session& chat, const std::optional<QString>& error)
{
    if (error)
        m_content.setAddError(*error);
    setNaming(false, chat);
}

void ChatNaming::setNaming(bool naming, const Session& chat)
{
    const QString key = chat.chatKey();
    std::optional<Session> listed = m_content.session(key);
    if (!listed)
        return;
    listed->naming = naming;
    m_content.replaceSession(key, *listed);
}

void ChatNaming::applyTitle(const QString& title, const Session& chat)
{
    const QString key = chat.chatKey();
    if (std::optional<Session> listed = m_content.session(key)) {
        listed->title = title;
        listed->justNamed = true;
        m_content.replaceSession(key, *listed);
    }
    SessionCache::save(m_content.sessions());
    Scheduler::shared().after(justNamedFor, this, [this, key] {
        std::optional<Session> listed = m_content.session(key);
        if (!listed || !listed->justNamed)
            return;
        listed->justNamed = false;
        m_content.replaceSession(key, *listed);
    });
}
