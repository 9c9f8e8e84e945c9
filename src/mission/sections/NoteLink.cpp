#include "mission/sections/NoteLink.h"

#include "mission/Vault.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

const QString kDefaultVault = QStringLiteral("second_brain");

bool keeps(char32_t c)
{
    if (c == U'-' || c == U'_' || c == U'.')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString vaultName()
{
    const std::optional<QString> root = Vault::shared().root();
    if (!root)
        return kDefaultVault;
    QString folder = *root;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? kDefaultVault : obsidianEncoded(name);
}

} // namespace

QString obsidianEncoded(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 3);
    const QList<uint> points = text.toUcs4();
    for (const uint point : points) {
        const char32_t c = point;
        if (keeps(c)) {
            out.append(QString::fromUcs4(&c, 1));
            continue;
        }
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : utf8) {
            const auto b = static_cast<unsigned char>(byte);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

QString withoutExtension(const QString& path)
{
    // Characters as a reader sees them: a letter outside the basic plane, or one with its marks,
    // goes whole, never half of it.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, path);
    characters.toEnd();
    for (int dropped = 0; dropped < 3; ++dropped) {
        if (characters.toPreviousBoundary() <= 0)
            return QString();
    }
    return path.left(characters.position());
}

QUrl obsidianURL(const QString& path, const std::optional<QString>& heading)
{
    QString file = path;
    if (heading) {
        QString cleaned = *heading;
        for (const QChar c : {QChar(u'['), QChar(u']'), QChar(u'|'), QChar(u'#'), QChar(u'^')})
            cleaned.remove(c);
        file += QLatin1Char('#') + cleaned;
    }
    const QString text = QStringLiteral("obsidian://open?vault=") + vaultName() + QStringLiteral("&file=") +
                         obsidianEncoded(file);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl(QStringLiteral("obsidian://open"));
    return url;
}
