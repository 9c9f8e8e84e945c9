#include "main/NewChatFlow.h"

#include "core/BaseInfo.h"
#include "core/CloudPrefs.h"
#include "core/Json.h"
#include "core/TerminalSeeds.h"
#include "main/BaseRequest.h"
#include "main/ContentModel.h"
#include "main/RemoteSession.h"
#include "main/Route.h"
#include "platform/Scheduler.h"

#include <QMetaType>
#include <QPointer>
#include <QVariant>

namespace {

constexpr int kCreated = 201;

bool offersShells(const QString& baseId, const QHash<QString, BaseInfo>& about)
{
    const auto it = about.constFind(baseId);
    return it != about.constEnd() && it->features.terminal.value_or(false);
}

} // namespace

NewChatFlow::NewChatFlow(ContentView& view) : QObject(&view), m_view(view) {}

void NewChatFlow::chatFolderPicked(const NewChatPickers::PendingAdd& add, const QString& path,
                                   const std::optional<QString>& branch)
{
    createChat(add.base, add.kind, add.model, path, branch);
}

void NewChatFlow::terminalFolderPicked(const HomeBase& base, const QString& path)
{
    createTerminal(base, path, std::nullopt);
}

bool NewChatFlow::defaultAutoMode()
{
    // Only a stored number (a switch is stored as one) counts; text or anything else adds nothing.
    const QVariant value = CloudPrefs::value(QStringLiteral("defaultAutoMode"));
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return false;
    }
}

QJsonObject NewChatFlow::chatBody(SessionKind kind, const std::optional<QString>& model,
                                  const std::optional<QString>& cwd, const std::optional<QString>& worktree)
{
    QJsonObject body;
    body.insert(QStringLiteral("kind"), toString(kind));
    if (model)
        body.insert(QStringLiteral("model"), *model);
    if (cwd)
        body.insert(QStringLiteral("cwd"), *cwd);
    if (worktree)
        body.insert(QStringLiteral("worktree"), *worktree);
    if (defaultAutoMode())
        body.insert(QStringLiteral("approval"), QStringLiteral("auto"));
    return body;
}

QJsonObject NewChatFlow::terminalBody(const QString& cwd)
{
    return QJsonObject{{QStringLiteral("cwd"), cwd}};
}

void NewChatFlow::createChat(const HomeBase& base, SessionKind kind, const std::optional<QString>& model,
                             const std::optional<QString>& cwd, const std::optional<QString>& worktree)
{
    // The arguments may live in the pending state that closes now: take copies first.
    const HomeBase target = base;
    const BaseRequest request =
        BaseRequest::post(QStringLiteral("/sessions"), chatBody(kind, model, cwd, worktree));
    m_view.pickers().setPendingAdd(std::nullopt);
    sendToBase(target, request, this, [this, base = target, kind](const BaseAnswer& answer) {
        ContentModel& model = m_view.model();
        std::optional<RemoteSession> remote;
        if (answer.answeredWith(kCreated)) {
            if (const std::optional<QJsonObject> object = Json::parseObject(answer.response.body))
                remote = RemoteSession::fromJson(*object);
        }
        if (!remote) {
            model.setAddError(failureSentence(base, answer));
            return;
        }
        Session chat;
        chat.baseId = base.id;
        chat.remoteId = remote->id;
        chat.title = remote->title;
        chat.kind = kind;
        chat.lastActivity = Scheduler::shared().now();
        // The reply's kind wins only when it names an agent we know.
        mergeRemote(*remote, chat);
        const QString key = chat.chatKey();
        QList<Session> sessions = model.sessions();
        sessions.append(chat);
        model.setSessions(sessions);
        m_view.navigation().setPath({Route::chat(key)});
    });
}

void NewChatFlow::createTerminal(const HomeBase& base, const QString& cwd,
                                 const std::optional<QString>& command)
{
    const HomeBase target = base;
    const BaseRequest request = BaseRequest::post(QStringLiteral("/terminals"), terminalBody(cwd));
    m_view.pickers().setPendingTerminal(std::nullopt);
    sendToBase(target, request, this, [this, base = target, command](const BaseAnswer& answer) {
        ContentModel& model = m_view.model();
        std::optional<TerminalRef> shell;
        if (answer.answeredWith(kCreated)) {
            if (const std::optional<QJsonObject> object = Json::parseObject(answer.response.body))
                shell = TerminalRef::fromJson(*object);
        }
        if (!shell) {
            model.setAddError(failureSentence(base, answer));
            return;
        }
        shell->baseId = base.id;
        QList<TerminalRef> terminals = model.terminals();
        terminals.append(*shell);
        model.setTerminals(terminals);
        if (command) {
            // The pane types it once the shell is live; meanwhile the chat stays beneath it.
            TerminalSeeds::put(TerminalSeeds::shellKey(shell->baseId, shell->id), *command);
            m_view.navigation().push(Route::shell(*shell));
        } else {
            m_view.navigation().setPath({Route::shell(*shell)});
        }
    });
}

QList<TerminalTarget> NewChatFlow::terminalTargets(const Session& chat)
{
    const ContentModel& model = m_view.model();
    QList<HomeBase> candidates;
    for (const HomeBase& b : model.bases()) {
        if (b.id == chat.baseId)
            candidates.prepend(b);
    }
    for (const HomeBase& b : model.bases()) {
        if (b.id != chat.baseId)
            candidates.append(b);
    }
    QList<TerminalTarget> targets;
    const QPointer<NewChatFlow> self(this);
    for (const HomeBase& b : candidates) {
        if (!offersShells(b.id, model.about()))
            continue;
        const QString folder = b.id == chat.baseId ? chat.path.value_or(QString()) : QString();
        targets.append(TerminalTarget{b.id, b.name, [self, b, folder](const QString& text) {
                                          if (self)
                                              self->createTerminal(b, folder, text);
                                      }});
    }
    return targets;
}
