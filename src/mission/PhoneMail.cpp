/*
 * Maps scripts to mail actions, puts failures into words and supplies the behaviour used until a
 * device implementation is installed. action() turns a script into an Action, which run() and
 * verb() take. In this base class no account has a password, and run() reports noPassword through
 * done without trying anything.
 */
#include "mission/PhoneMail.h"

#include "mission/AppInstalled.h"
#include "platform/AnswerLater.h"

PhoneMail::~PhoneMail() = default;

PhoneMail& PhoneMail::shared()
{
    if (!appInstalled<PhoneMail>())
        appInstalled<PhoneMail>() = std::make_shared<PhoneMail>();
    return *appInstalled<PhoneMail>();
}

void PhoneMail::setShared(std::shared_ptr<PhoneMail> mail)
{
    appInstalled<PhoneMail>() = std::move(mail);
}

std::optional<PhoneMail::Action> PhoneMail::action(const QString& script)
{
    // Both archive scripts give the same Action, so whether a thread or one message was meant
    // cannot be told from the result.
    if (script == QLatin1StringView("brain-email-archive") ||
        script == QLatin1StringView("brain-email-archive-thread"))
        return Action::archive;
    if (script == QLatin1StringView("brain-email-delete"))
        return Action::deleteMessage;
    if (script == QLatin1StringView("brain-email-mark-read"))
        return Action::markRead;
    return std::nullopt;
}

QString PhoneMail::verb(Action action)
{
    // There is no default, so a compiler can warn when an enumerator is added; one left without a
    // case would come out as "read".
    switch (action) {
    case Action::archive:
        return QStringLiteral("archive");
    case Action::deleteMessage:
        return QStringLiteral("delete");
    case Action::markRead:
        break;
    }
    return QStringLiteral("read");
}

QString PhoneMail::MailError::description() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("server said: ") + text.left(120);
    case Kind::didNotStick:
        return text + QStringLiteral(" did not stick");
    case Kind::noPassword:
        return QStringLiteral("no app password on the phone");
    case Kind::notFound:
        return QStringLiteral("not found in the inbox");
    case Kind::closed:
        return QStringLiteral("the mail server hung up");
    case Kind::timeout:
        return QStringLiteral("the mail server took too long");
    case Kind::other:
        break;
    }
    return text;
}

bool PhoneMail::hasAppPassword(bool) const
{
    return false;
}

void PhoneMail::run(Action, const QString&, QObject* context, Callback done)
{
    Result result;
    result.error = MailError{MailError::Kind::noPassword, {}};
    answerLater(context, [done = std::move(done), result] { done(result); });
}
