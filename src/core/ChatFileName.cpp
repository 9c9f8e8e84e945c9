#include "core/ChatFileName.h"

namespace {
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}
} // namespace

std::optional<QString> chatFileName(const QString& chatKey)
{
    if (hasControlCharacter(chatKey))
        return std::nullopt;
    QString name = chatKey;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QStringLiteral(".json");
    if (name.toUtf8().size() > 255)
        return std::nullopt;
    return name;
}
