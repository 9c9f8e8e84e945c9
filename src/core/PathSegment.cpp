#include "core/PathSegment.h"

#include <QByteArray>
#include <QStringList>

namespace PathSegment {

bool isAcceptable(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // A server that decodes %2F before routing would see these parts as segments of their own.
    const QStringList parts = id.split(u'/');
    for (const QString& part : parts) {
        if (part == QLatin1StringView(".") || part == QLatin1StringView(".."))
            return false;
    }
    return true;
}

std::optional<QString> encode(const QString& id)
{
    if (!isAcceptable(id))
        return std::nullopt;
    // The characters a path may hold, less the slash that would split the segment.
    static const QByteArray kKeep = QByteArrayLiteral("!$&'()*+,;=:@");
    return QString::fromLatin1(id.toUtf8().toPercentEncoding(kKeep));
}

} // namespace PathSegment
