#include "platform/BracketedPaste.h"

namespace BracketedPaste {

QString clean(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool c0 = u < 0x20 && u != u'\t' && u != u'\n';
        const bool c1 = u >= 0x80 && u <= 0x9f;
        if (!c0 && !c1)
            out.append(c);
    }
    return out;
}

QString wrap(const QString& text)
{
    return QStringLiteral("\x1b[200~") + clean(text) + QStringLiteral("\x1b[201~");
}

} // namespace BracketedPaste
