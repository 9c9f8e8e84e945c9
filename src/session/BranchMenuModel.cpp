/*
 * Holds the state behind the branch control: the busy flag, the last status, the open menu, the
 * discard confirmation and the notice, announcing changes through changed(). loadStatus fetches
 * the status and opens the menu; choose closes it and either sends the action or, for a discard,
 * waits for answerDiscard. act posts the action and turns the reply into a notice or discarded().
 * The status outlives the menu, because the confirmation text still reads its counts.
 */
#include "session/BranchMenuModel.h"

#include "core/LinkPolicy.h"
#include "main/ContentModel.h"
#include "session/ChatReplies.h"
#include "session/ChatRef.h"
#include "session/ChatRequest.h"

#include "core/Json.h"

#include <QJsonObject>
#include <QStringList>

namespace {

const QString kMain = QStringLiteral("main");

QString plural(qint64 count, const QString& one, const QString& many)
{
    return count == 1 ? one : many;
}

} // namespace

BranchMenuModel::BranchMenuModel(ChatRef& chat, QObject* parent) : QObject(parent), m_chat(chat)
{
    connect(&chat, &ChatRef::changed, this, &BranchMenuModel::changed);
}

std::optional<QString> BranchMenuModel::branch() const
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat || !chat->branch)
        return std::nullopt;
    return chat->branch;
}

QString BranchMenuModel::labelText() const
{
    QString name = branch().value_or(QString());
    if (name.startsWith(QLatin1StringView("tv/")))
        name.remove(0, 3);
    return name;
}

QString BranchMenuModel::accessibleName() const
{
    return QStringLiteral("Branch ") + branch().value_or(QString());
}

void BranchMenuModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void BranchMenuModel::setNotice(const QString& text, const std::optional<QUrl>& link)
{
    // Text and link are replaced together under one signal, so a notice without a link also clears
    // the previous notice's link.
    if (m_notice == text && m_link == link)
        return;
    m_notice = text;
    m_link = link;
    Q_EMIT changed();
}

void BranchMenuModel::loadStatus()
{
    const std::optional<Session> chat = m_chat.get();
    // A tap while a request runs is dropped silently.
    if (!chat || m_busy)
        return;
    // Checked before the busy flag goes up: returning here after setBusy(true) would leave the
    // control off, since only the request's callback clears it.
    const bool found = ChatRequest::findBase(m_chat.content().bases(), chat->baseId).has_value();
    if (!found || !ChatRequest::path(chat->remoteId, {})) {
        setNotice(ChatRequest::noAddressSentence());
        return;
    }
    BaseRequest request;
    request.timeout = kTimeout;
    setBusy(true);
    ChatRequest::send(
        m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/branch"), request, this,
        [this](const BaseAnswer& answer) {
            // Cleared before the answer is examined, so every way out of the callback leaves the
            // control usable.
            setBusy(false);
            if (answer.answeredWith(200)) {
                // A 200 whose body does not decode completely opens no menu; it falls through to
                // the failure notice below, and m_status keeps its earlier value.
                if (std::optional<BranchStatus> status = BranchStatus::decodeComplete(answer.response.body)) {
                    m_status = std::move(status);
                    m_menuOpen = true;
                    Q_EMIT changed();
                    return;
                }
            }
            std::optional<QString> error;
            if (answer.answered()) {
                if (const std::optional<ErrorBody> body = ErrorBody::decode(answer.response.body))
                    error = body->error;
            }
            setNotice(ChatRequest::failureSentence(answer, error));
        });
}

QString BranchMenuModel::menuTitle() const
{
    if (m_status)
        return statusLine(*m_status);
    return QStringLiteral("Branch ") + branch().value_or(QString());
}

QList<BranchMenuModel::MenuItem> BranchMenuModel::menuItems() const
{
    QList<MenuItem> items;
    items.append({QStringLiteral("Merge into ") + (m_status ? m_status->base : kMain), Action::merge});
    // The pull request entry appears only when the status reports a remote; without a status the
    // menu still offers merge, discard and cancel.
    if (m_status && m_status->remote) {
        items.append(
            {m_status->pr ? QStringLiteral("Show pull request") : QStringLiteral("Open pull request"),
             Action::pullRequest});
    }
    items.append({QStringLiteral("Discard branch…"), Action::discard, true});
    items.append({QStringLiteral("Cancel"), Action::cancel, false, true});
    return items;
}

void BranchMenuModel::choose(Action action)
{
    m_menuOpen = false;
    // Sent before the action runs, so listeners see the menu closed before the busy state or a
    // notice appears.
    Q_EMIT changed();
    switch (action) {
    case Action::merge:
        act(QStringLiteral("merge"));
        break;
    case Action::pullRequest:
        act(QStringLiteral("pr"));
        break;
    case Action::discard:
        // Nothing is sent to the base yet; the request goes out from answerDiscard once the user
        // agrees.
        m_confirmDiscard = true;
        Q_EMIT changed();
        break;
    case Action::cancel:
        break;
    }
}

QString BranchMenuModel::discardTitle() const
{
    return QStringLiteral("Discard ") + branch().value_or(QString()) + u'?';
}

QString BranchMenuModel::discardMessage() const
{
    // Losses are added only when the last status counted some: with dirty 1, ahead 2 and base
    // "main", the text continues "1 uncommitted file will be lost. 2 commits not in main will be
    // lost."
    QStringList parts{QStringLiteral("The worktree and branch go away and this chat is deleted.")};
    if (m_status && m_status->dirty > 0) {
        parts.append(QString::number(m_status->dirty) +
                     plural(m_status->dirty, QStringLiteral(" uncommitted file will be lost."),
                            QStringLiteral(" uncommitted files will be lost.")));
    }
    if (m_status && m_status->ahead >= 1) {
        parts.append(
            QString::number(m_status->ahead) +
            plural(m_status->ahead, QStringLiteral(" commit not in "), QStringLiteral(" commits not in ")) +
            m_status->base + QStringLiteral(" will be lost."));
    }
    return parts.join(u' ');
}

void BranchMenuModel::answerDiscard(bool discard)
{
    m_confirmDiscard = false;
    Q_EMIT changed();
    if (discard)
        act(QStringLiteral("discard"));
}

// Sends one action and reads the outcome from the fields present in the reply, not from the action
// sent: merged is tried first, then url, then discarded.
void BranchMenuModel::act(const QString& action)
{
    const std::optional<Session> chat = m_chat.get();
    if (!chat)
        return;
    const bool found = ChatRequest::findBase(m_chat.content().bases(), chat->baseId).has_value();
    if (!found || !ChatRequest::path(chat->remoteId, {})) {
        setNotice(ChatRequest::noAddressSentence());
        return;
    }
    BaseRequest request;
    request.method = "POST";
    request.body = QJsonObject{{QStringLiteral("action"), action}};
    request.timeout = kTimeout;
    setBusy(true);
    ChatRequest::send(
        m_chat.content().bases(), chat->baseId, chat->remoteId, QStringLiteral("/branch"), request, this,
        [this](const BaseAnswer& answer) {
            setBusy(false);
            // Decoded whatever the status code, because a refusal can carry the error text used in
            // the failure notice.
            const std::optional<BranchActionReply> reply =
                answer.answered() ? Json::decode<BranchActionReply>(answer.response.body) : std::nullopt;
            if (!answer.answeredWith(200) || !reply) {
                setNotice(ChatRequest::failureSentence(answer, reply ? reply->error : std::nullopt));
                return;
            }
            // Tests that the count is present, not that it is above zero: a reply with 0 gives
            // "Merged 0 commits", and one without a base names "main".
            if (reply->merged) {
                setNotice(QStringLiteral("Merged %1 %2 into %3. The chat stays on its branch.")
                              .arg(QString::number(*reply->merged),
                                   *reply->merged == 1 ? QStringLiteral("commit") : QStringLiteral("commits"),
                                   reply->base.value_or(kMain)));
                return;
            }
            if (reply->url) {
                // Only a web address is ever offered to open; anything else shows without "Open".
                std::optional<QUrl> link;
                // Strict parsing makes a malformed address invalid instead of repairing it, so it
                // gets no link.
                const QUrl url(*reply->url, QUrl::StrictMode);
                if (url.isValid() && LinkPolicy::target(url) == LinkPolicy::Target::browser)
                    link = url;
                // A reply that leaves created out reads the same as false: the pull request
                // existed already.
                setNotice(reply->created == true ? QStringLiteral("Pull request opened.")
                                                 : QStringLiteral("A pull request is already open."),
                          link);
                return;
            }
            if (reply->discarded == true) {
                // No notice here, since the chat it would belong to is gone; the listener closes
                // the screen.
                Q_EMIT discarded();
                return;
            }
            // Reached by a successful reply that carries none of the fields above.
            setNotice(QStringLiteral("Done."));
        });
}

void BranchMenuModel::openNoticeLink()
{
    // Copied first because closeNotice resets m_link; reading it afterwards would find nothing to
    // open.
    const std::optional<QUrl> link = m_link;
    closeNotice();
    if (link)
        Q_EMIT linkOpenRequested(*link);
}

void BranchMenuModel::closeNotice()
{
    if (!m_notice && !m_link)
        return;
    m_notice.reset();
    m_link.reset();
    Q_EMIT changed();
}

// Ahead and dirty always yield a part, while behind and the pull request appear only when they
// apply. Ahead 2, behind 1, base "main", dirty 0 and a pull request give "2 ahead · 1 behind main
// · clean · PR open".
QString BranchMenuModel::statusLine(const BranchStatus& status)
{
    QStringList parts;
    parts.append(status.ahead != 0 ? QString::number(status.ahead) + QStringLiteral(" ahead")
                                   : QStringLiteral("nothing new"));
    if (status.behind > 0)
        parts.append(QString::number(status.behind) + QStringLiteral(" behind ") + status.base);
    parts.append(status.dirty != 0 ? QString::number(status.dirty) + QStringLiteral(" uncommitted")
                                   : QStringLiteral("clean"));
    if (status.pr)
        parts.append(QStringLiteral("PR open"));
    return parts.join(QStringLiteral(" · "));
}
