#include "core/QueryValue.h"

#include <QUrl>

namespace QueryValue {

QString encode(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?")));
}

} // namespace QueryValue
