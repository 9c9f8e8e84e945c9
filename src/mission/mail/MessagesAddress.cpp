#include "mission/mail/MessagesAddress.h"

#include <QStringList>

namespace {

// What stays unencoded beside the letters, digits and "-._~": the query characters less "&", "+",
// "=", "?", "#" and ",".
const QByteArray kBodyKeeps = "!$'()*;:@/";
// Members and handles keep "+" too (a phone number's leading "+").
const QByteArray kMemberKeeps = "!$'()*;:@/+";

QString encoded(const QString& text, const QByteArray& keeps)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keeps));
}

std::optional<QUrl> address(const QString& text)
{
    const QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

MessagesAddress MessagesAddress::of(const std::optional<MissionDraft>& draft, const QString& message)
{
    MessagesAddress out;
    out.text = message;
    const QString handle = draft ? draft->handle.value_or(QString()) : QString();
    const bool group = draft && draft->group.value_or(false);
    const QList<QString> members = draft ? draft->members.value_or(QList<QString>()) : QList<QString>();
    const QString body = encoded(message, kBodyKeeps);
    if (group && !members.isEmpty()) {
        QStringList list;
        for (const QString& member : members)
            list.append(encoded(member, kMemberKeeps));
        out.url = address(QStringLiteral("sms://open?addresses=") + list.join(u',') +
                          QStringLiteral("&body=") + body);
        return out;
    }
    if (group || handle.isEmpty()) {
        out.copyFirst = true;
        out.url = address(QStringLiteral("sms:"));
        return out;
    }
    out.url =
        address(QStringLiteral("sms:") + encoded(handle, kMemberKeeps) + QStringLiteral("&body=") + body);
    return out;
}
