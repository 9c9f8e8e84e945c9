#include "widget/WidgetLinks.h"

#include "widget/Screen.h"

QString screenLink(Screen screen)
{
    return QStringLiteral("tarnvales://screen/") + toString(screen);
}

QString chatLink(const QString& chatKey)
{
    // toPercentEncoding leaves "-._~" alone unless told to escape them too.
    return QStringLiteral("tarnvales://chat/") +
           QString::fromLatin1(chatKey.toUtf8().toPercentEncoding(QByteArray(), QByteArray("-._~")));
}

QString newChatLink()
{
    return QStringLiteral("tarnvales://new");
}
