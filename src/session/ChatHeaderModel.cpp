/*
 * Gives a chat its title by two routes, a typed name and one made from its messages, and holds the
 * state of the alert that starts them. Both routes branch on the chat's base: a phone chat is
 * handled here, any other asks its base through ChatRequest, and a title that succeeds goes
 * through setTitle() into the shared ChatRef. m_naming is held from the start of a naming until
 * its title is set or its error is shown, and it blocks a second naming and the alert's opening.
 * Changes of the ChatRef are passed on as this model's own changed signal.
 */
#include "session/ChatHeaderModel.h"

#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/ShownTime.h"
#include "main/ChatNaming.h"
#include "main/ContentModel.h"
#include "main/MainReplies.h"
#include "platform/Scheduler.h"
#include "session/ChatAlert.h"
#include "session/ChatRef.h"
#include "session/ChatRequest.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The user's and the agent's messages, blank ones included: naming sends what the chat holds.
QList<StreamMessage> candidates(const Session& chat)
{
    QList<StreamMessage> out;
    for (const StreamMessage& message : chat.messages) {
        // Messages of other roles, such as status and system lines, are left out; the order is
        // kept.
        if (message.role == MessageRole::stdin || message.role == MessageRole::stdout)
            out.append(message);
    }
    return out;
}

bool anyVisibleText(const QList<StreamMessage>& messages)
{
    // An empty list gives false too, so a chat without messages and one with only blank ones are
    // treated alike.
    return std::any_of(messages.cbegin(), messages.cend(),
                       [](const StreamMessage& m) { return !m.text.trimmed().isEmpty(); });
}

} // namespace

ChatHeaderModel::ChatHeaderModel(ChatRef& chat, QObject* parent)
    : QObject(parent), m_chat(chat), m_renameError(new ChatAlert(QStringLiteral("Couldn't rename"), this))
{
    connect(&chat, &ChatRef::changed, this, &ChatHeaderModel::changed);
}

QString ChatHeaderModel::titleText() const
{
    if (m_naming)
        return QStringLiteral("Naming…");
    const std::optional<Session> chat = m_chat.get();
    return chat ? chat->title : QString();
}

QString ChatHeaderModel::titleAccessibleName() const
{
    if (m_naming)
        return QStringLiteral("Naming this chat");
    return QStringLiteral("Rename chat, ") + titleText();
}

void ChatHeaderModel::openRename()
{
    if (m_naming)
        return;
    // The draft is filled before setRenaming() emits changed, so a listener that opens the alert
    // already reads the current title.
    const std::optional<Session> chat = m_chat.get();
    m_renameDraft = chat ? chat->title : QString();
    setRenaming(true);
}

void ChatHeaderModel::answerRename(RenameChoice choice, const QString& name)
{
    m_renameDraft = name;
    // The alert is closed before the choice is acted on, so its changed signal comes ahead of the
    // one that starts a naming. The draft stays as typed, even after a cancel, until openRename()
    // replaces it.
    setRenaming(false);
    switch (choice) {
    case RenameChoice::nameFromContext:
        nameFromContext();
        break;
    case RenameChoice::save:
        rename(name);
        break;
    case RenameChoice::cancel:
        break;
    }
}

void ChatHeaderModel::setRenaming(bool renaming)
{
    if (renaming == m_renaming)
        return;
    m_renaming = renaming;
    Q_EMIT changed();
}

void ChatHeaderModel::setNaming(bool naming)
{
    if (naming == m_naming)
        return;
    m_naming = naming;
    Q_EMIT changed();
}

void ChatHeaderModel::setTitle(const QString& title)
{
    m_chat.update([&title](Session& s) { s.title = title; });
}

void ChatHeaderModel::showRenameErrorLater(const QString& text, std::function<void()> then)
{
    // The text and the callback move into the closure, as this method returns before the pause is
    // over. The error is set first and the callback runs after it, so the title button keeps
    // reading "Naming…" until the alert has its text.
    Scheduler::shared().after(kErrorPause, this, [this, text, then = std::move(then)] {
        m_renameError->set(text);
        if (then)
            then();
    });
}

void ChatHeaderModel::nameFromContext()
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    const QList<StreamMessage> lines = candidates(*chat);
    if (!anyVisibleText(lines)) {
        // No callback is passed: this call has not set m_naming, and clearing it could end the
        // display of a naming that is still running.
        showRenameErrorLater(nothingToNameSentence());
        return;
    }
    if (m_naming)
        return;
    setNaming(true);
    // Each path below has to end in done, directly or through showRenameErrorLater(); otherwise
    // m_naming would stay set and block both naming and openRename().
    auto done = [this] { setNaming(false); };

    if (chat->baseId == LocalBase::phoneId()) {
        const ChatNaming::PhoneNamer namer = ChatNaming::phoneNamer();
        // The namer may be an empty function, which must not be called; that counts as a failed
        // naming.
        if (!namer) {
            showRenameErrorLater(phoneFailedSentence(), done);
            return;
        }
        namer(ChatNaming::phoneHistory(lines), this, [this, done](const std::optional<QString>& title) {
            if (!title) {
                showRenameErrorLater(phoneFailedSentence(), done);
                return;
            }
            // The title is set before the flag is cleared, so the button goes from "Naming…"
            // straight to the new title without showing the old one.
            setTitle(*title);
            done();
        });
        return;
    }

    BaseRequest request;
    request.method = "POST";
    request.body = NamingAsk{ChatNaming::homeLines(lines)}.toJson();
    request.timeout = kNamingTimeout;
    ChatRequest::send(m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/name"),
                      request, this, [this, done](const BaseAnswer& answer) {
                          // The body is decoded whatever the status, because a refusal may carry
                          // an error text for failureSentence(). Success needs status 200 and a
                          // title, so a 200 without one is a failure as well.
                          const std::optional<NamingReply> reply =
                              answer.answered() ? NamingReply::decode(answer.response.body) : std::nullopt;
                          if (answer.answeredWith(200) && reply && reply->title) {
                              setTitle(*reply->title);
                              done();
                              return;
                          }
                          showRenameErrorLater(
                              ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt),
                              done);
                      });
}

void ChatHeaderModel::rename(const QString& title)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    // A phone-alone chat has no home base to ask: its title is this computer's to set.
    if (chat->baseId == LocalBase::phoneId()) {
        setTitle(title);
        return;
    }
    BaseRequest request;
    request.method = "POST";
    request.body = QJsonObject{{QStringLiteral("title"), title}};
    request.timeout = kTitleTimeout;
    ChatRequest::send(m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/title"),
                      request, this, [this](const BaseAnswer& answer) {
                          const std::optional<NamingReply> reply =
                              answer.answered() ? NamingReply::decode(answer.response.body) : std::nullopt;
                          if (answer.answeredWith(200) && reply && reply->title) {
                              // The title comes from the answer and not from the typed text, so
                              // what the base made of it is what the chat shows.
                              setTitle(*reply->title);
                              return;
                          }
                          // Shown at once, without the pause that naming failures wait for.
                          m_renameError->set(
                              ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt));
                      });
}

bool ChatHeaderModel::atDesk() const
{
    const std::optional<Session> chat = m_chat.get();
    return chat && chat->atDesk;
}

QString ChatHeaderModel::deskSinceText() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || !chat->deskAt)
        return QStringLiteral("AT THE DESK");
    // deskAt is turned into local time, so 13:05 UTC becomes 15:05 on a computer two hours ahead.
    // Only the time of day is passed on, so an earlier day is not told apart.
    return QStringLiteral("AT THE DESK · since ") + ShownTime::time(chat->deskAt->toLocalTime().time());
}
