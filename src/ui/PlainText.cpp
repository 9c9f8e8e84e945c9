#include "ui/PlainText.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Rich text whose only content is the escaped text: it can hold no tag of its own.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
