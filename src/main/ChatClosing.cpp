#include "main/ChatClosing.h"

#include "core/ChatHistory.h"
#include "core/Json.h"
#include "core/LocalBase.h"
#include "core/PathSegment.h"
#include "core/PhoneAgent.h"
#include "core/SessionCache.h"
#include "main/BaseRequest.h"
#include "main/ContentModel.h"
#include "main/RemoteSession.h"
#include "main/Route.h"
#include "platform/Scheduler.h"

namespace {

bool agreed(const BaseAnswer& answer)
{
    return answer.answeredWith(200) || answer.answeredWith(404);
}

// "<n> <noun>" with an "s" for every count but exactly one.
QString counted(qint64 count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

BaseRequest postMacSession(const QString& path, const QString& sessionId)
{
    return BaseRequest::post(path, QJsonObject{{QStringLiteral("sessionId"), sessionId}});
}

} // namespace

ChatClosing::ChatClosing(ContentView& view) : QObject(&view), m_view(view) {}

std::optional<HomeBase> ChatClosing::listedBase(const QString& id) const
{
    for (const HomeBase& b : m_view.model().bases()) {
        if (b.id == id)
            return b;
    }
    return std::nullopt;
}

void ChatClosing::setWarning(const std::optional<BranchWarning>& warning)
{
    if (warning == m_warning)
        return;
    m_warning = warning;
    Q_EMIT branchWarningChanged();
}

ChatClosing::BranchWarning ChatClosing::warningFor(const Session& chat, bool purge,
                                                   const BranchStatus& status)
{
    const QString branch = chat.branch.value_or(QString());
    QStringList parts;
    if (status.dirty > 0)
        parts.append(counted(status.dirty, QStringLiteral("uncommitted file")));
    if (status.ahead > 0)
        parts.append(counted(status.ahead, QStringLiteral("commit")) + QStringLiteral(" not in ") +
                     status.base);

    QString message = QStringLiteral("Ask the chat to commit");
    if (status.ahead > 0)
        message += QStringLiteral(" and merge");
    message += QStringLiteral(" first, or use the ⎇ chip. ");
    if (!purge)
        message +=
            QStringLiteral("The worktree and branch stay on the home base; only the chat leaves the list.");
    else if (status.dirty > 0)
        message +=
            QStringLiteral("The worktree stays on the home base because it is not clean; the branch stays "
                           "too. Only the chat is erased.");
    else
        message +=
            QStringLiteral("The worktree is removed; the branch ") + branch + QStringLiteral(" stays.");

    return BranchWarning{chat, purge, branch + QStringLiteral(" has ") + parts.join(QStringLiteral(" and ")),
                         message};
}

void ChatClosing::checkBranch(const Session& chat, bool purge)
{
    if (!chat.branch) {
        closeChat(chat, purge);
        return;
    }
    const std::optional<HomeBase> base = listedBase(chat.baseId);
    const std::optional<QString> id = PathSegment::encode(chat.remoteId);
    const QString path = id ? QStringLiteral("/sessions/") + *id + QStringLiteral("/branch") : QString();
    if (!base || !id || !base->url(path)) {
        // closeChat reports what is wrong with the base or the id.
        closeChat(chat, purge);
        return;
    }
    BaseRequest request;
    request.path = path;
    sendToBase(*base, request, this, [this, chat, purge](const BaseAnswer& answer) {
        // A check that cannot be made only skips the warning; it is never reported.
        std::optional<BranchStatus> status;
        if (answer.answeredWith(200))
            status = BranchStatus::decode(answer.response.body);
        if (!status || (status->dirty <= 0 && status->ahead <= 0)) {
            closeChat(chat, purge);
            return;
        }
        setWarning(warningFor(chat, purge, *status));
    });
}

void ChatClosing::confirmBranchWarning()
{
    if (!m_warning)
        return;
    const BranchWarning warning = *m_warning;
    setWarning(std::nullopt);
    closeChat(warning.session, warning.purge);
}

void ChatClosing::keepBranchWarning()
{
    setWarning(std::nullopt);
}

void ChatClosing::dropChat(const QString& key)
{
    QList<Route> path;
    for (const Route& r : m_view.navigation().path()) {
        if (!(r.isChat() && r.chatKey == key))
            path.append(r);
    }
    m_view.navigation().setPath(path);
    QList<Session> sessions;
    for (const Session& s : m_view.model().sessions()) {
        if (s.chatKey() != key)
            sessions.append(s);
    }
    m_view.model().setSessions(sessions);
    deleteHistory(key);
}

void ChatClosing::closeChat(const Session& chat, bool purge)
{
    const QString key = chat.chatKey();
    if (chat.baseId == LocalBase::phoneId()) {
        // Nothing to ask: the chat lives on this device only.
        dropChat(key);
        PhoneAgentRegistry::discard(chat.remoteId);
        SessionCache::save(m_view.model().sessions());
        return;
    }
    const std::optional<HomeBase> base = listedBase(chat.baseId);
    if (!base || !base->url(QStringLiteral("/sessions"))) {
        m_view.model().setAddError(baseGoneSentence());
        return;
    }
    const std::optional<QString> id = PathSegment::encode(chat.remoteId);
    if (!id) {
        m_view.model().setAddError(unsafeIdSentence());
        return;
    }
    const BaseRequest request = BaseRequest::post(
        QStringLiteral("/sessions/") + *id + (purge ? QStringLiteral("/delete") : QStringLiteral("/close")));
    sendToBase(*base, request, this, [this, base = *base, key, purge](const BaseAnswer& answer) {
        if (answer.kind == BaseAnswer::Kind::noAddress) {
            m_view.model().setAddError(baseGoneSentence());
            return;
        }
        if (!agreed(answer)) {
            m_view.model().setAddError(failureSentence(base, answer));
            return;
        }
        // 404: the base no longer knows the chat, which is what was asked for.
        dropChat(key);
        m_view.model().fetchMacSessions(base);
    });
}

void ChatClosing::adoptMacSession(const HomeBase& base, const MacSession& mac, bool open)
{
    const BaseRequest request = postMacSession(QStringLiteral("/sessions/adopt"), mac.sessionId);
    sendToBase(base, request, this, [this, base, mac, open](const BaseAnswer& answer) {
        std::optional<RemoteSession> remote;
        if (answer.answeredWith(201)) {
            if (const std::optional<QJsonObject> object = Json::parseObject(answer.response.body))
                remote = RemoteSession::fromJson(*object);
        }
        if (!remote) {
            m_view.model().setAddError(failureSentence(base, answer));
            return;
        }
        const QString key = chatKey(base.id, remote->id);
        ContentModel& model = m_view.model();
        if (!model.session(key)) {
            Session chat;
            chat.baseId = base.id;
            chat.remoteId = remote->id;
            chat.title = remote->title;
            chat.kind = remote->kind == QLatin1StringView("grok") ? SessionKind::grok : SessionKind::claude;
            chat.lastActivity = Scheduler::shared().now();
            mergeRemote(*remote, chat);
            QList<Session> sessions = model.sessions();
            sessions.append(chat);
            model.setSessions(sessions);
        }
        m_view.model().removeMacSession(base.id, mac.sessionId);
        if (open)
            m_view.navigation().setPath({Route::chat(key)});
    });
}

void ChatClosing::deleteMacSession(const HomeBase& base, const MacSession& mac)
{
    const BaseRequest request = postMacSession(QStringLiteral("/mac-sessions/delete"), mac.sessionId);
    sendToBase(base, request, this, [this, base, mac](const BaseAnswer& answer) {
        if (!agreed(answer)) {
            m_view.model().setAddError(failureSentence(base, answer));
            return;
        }
        m_view.model().removeMacSession(base.id, mac.sessionId);
    });
}

void ChatClosing::openTerminal(const TerminalRef& terminal)
{
    m_view.navigation().setPath({Route::shell(terminal)});
}

void ChatClosing::closeTerminal(const TerminalRef& terminal)
{
    m_view.forgetTerminal(terminal);
    const std::optional<HomeBase> base = listedBase(terminal.baseId);
    const std::optional<QString> id = PathSegment::encode(terminal.id);
    if (!base || !id)
        return;
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/terminals/") + *id + QStringLiteral("/close"));
    // Whatever the base answers, the shell is gone here already.
    sendToBase(*base, request, this, [](const BaseAnswer&) {});
}
