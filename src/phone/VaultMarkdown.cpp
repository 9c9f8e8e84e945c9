#include "phone/VaultMarkdown.h"

#include "phone/VaultText.h"

#include <array>
#include <utility>

namespace {

using Rule = std::pair<QRegularExpression, QString>;

QString applied(QString text, const auto& rules)
{
    for (const Rule& rule : rules)
        text.replace(rule.first, rule.second);
    return text;
}

// Trims blanks and line breaks, the ends a rendered line must not carry.
QString trimmedBreaks(const QString& text)
{
    return text.trimmed();
}

} // namespace

QString VaultMarkdown::plainText(const QString& markdown)
{
    static const std::array<Rule, 9> rules{{
        {VaultText::pattern(QStringLiteral("<[^>]+>")), QString()},
        {VaultText::pattern(QStringLiteral("\\[\\[([^\\]|]+)\\|([^\\]]+)\\]\\]")), QStringLiteral("\\2")},
        {VaultText::pattern(QStringLiteral("\\[\\[([^\\]]+)\\]\\]")), QStringLiteral("\\1")},
        {VaultText::pattern(QStringLiteral("!\\[[^\\]]*\\]\\([^)]*\\)")), QString()},
        {VaultText::pattern(QStringLiteral("\\[([^\\]]*)\\]\\(([^)]*)\\)")), QStringLiteral("\\1")},
        {VaultText::pattern(QStringLiteral("\\*\\*([^*]+)\\*\\*")), QStringLiteral("\\1")},
        {VaultText::pattern(QStringLiteral("(^|[\\s(\u2014\u2013-])\\*([^*\\n]+)\\*")),
         QStringLiteral("\\1\\2")},
        {VaultText::pattern(QStringLiteral("`([^`]+)`")), QStringLiteral("\\1")},
        {VaultText::pattern(QStringLiteral("\\\\([#*_\\[\\]])")), QStringLiteral("\\1")},
    }};
    return trimmedBreaks(applied(markdown, rules));
}

QString VaultMarkdown::taskText(const QString& text)
{
    static const std::array<Rule, 3> rules{{
        {VaultText::pattern(QStringLiteral("\\s*%%[^%]*%%")), QString()},
        {VaultText::pattern(QStringLiteral("\\s*\U0001F4C5\\s*\\d{4}-\\d{2}-\\d{2}")), QString()},
        {VaultText::pattern(
             QStringLiteral("\\s*\\((?:source|archive):\\s[^()]*(?:\\([^()]*\\)[^()]*)*\\)\\s*$")),
         QString()},
    }};
    return plainText(applied(text, rules));
}

QString VaultMarkdown::unquote(const QString& text)
{
    const QString t = VaultText::trimBlanks(text);
    if (t.size() > 1) {
        const QChar first = t.front();
        const QChar last = t.back();
        if ((first == QLatin1Char('"') && last == QLatin1Char('"')) ||
            (first == QLatin1Char('\'') && last == QLatin1Char('\'')))
            return t.mid(1, t.size() - 2);
    }
    return t;
}

VaultFrontMatter VaultMarkdown::frontMatter(const QString& text)
{
    static const QRegularExpression item = VaultText::pattern(QStringLiteral("^\\s+-\\s+"));
    static const QRegularExpression keyLine = VaultText::pattern(QStringLiteral("^[A-Za-z_][\\w-]*:"));

    // A note saved with Windows line breaks opens with "---\r\n"; its lines are read without the
    // "\r" like every other rule of the vault.
    qsizetype open = 0;
    if (text.startsWith(QLatin1String("---\n")))
        open = 4;
    else if (text.startsWith(QLatin1String("---\r\n")))
        open = 5;
    else
        return {{}, text};
    // Searched from just after the opening line, so the closing marker follows at least one line.
    const qsizetype close = text.indexOf(QLatin1String("\n---"), open);
    if (close < 0)
        return {{}, text};
    const QString block = text.mid(open, std::max<qsizetype>(0, close - open));

    VaultFrontMatter out;
    std::optional<QString> key;
    for (const QString& raw : block.split(QLatin1Char('\n'))) {
        const QString line = VaultText::withoutCr(raw).toString();
        if (key && !line.isEmpty() && (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t'))) {
            const QRegularExpressionMatch m = item.match(line);
            if (m.hasMatch()) {
                out.fields[*key].append(unquote(line.mid(m.capturedEnd(0))));
                continue;
            }
        }
        const QRegularExpressionMatch m = keyLine.match(line);
        if (!m.hasMatch())
            continue;
        key = m.captured(0).chopped(1);
        const QString value = VaultText::trimBlanks(line.mid(m.capturedEnd(0)));
        QStringList values;
        if (value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']')) && value.size() >= 2) {
            for (const QString& part :
                 value.mid(1, value.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString piece = unquote(part);
                if (!piece.isEmpty())
                    values.append(piece);
            }
        } else if (!value.isEmpty()) {
            values.append(unquote(value));
        }
        out.fields[*key] = values;
    }
    const qsizetype afterMarker = close + 4;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), afterMarker);
    out.body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    return out;
}

QStringList VaultMarkdown::tags(const QMap<QString, QStringList>& fields, const QString& body)
{
    static const QRegularExpression separators = VaultText::pattern(QStringLiteral("[,\\s]+"));
    static const QRegularExpression bodyTag =
        VaultText::pattern(QStringLiteral("(^|\\s)#([A-Za-z][\\w/-]*)"));

    QStringList pieces;
    const auto values = fields.constFind(QStringLiteral("tags")) != fields.constEnd()
                            ? fields.value(QStringLiteral("tags"))
                            : fields.value(QStringLiteral("tag"));
    for (const QString& value : values)
        pieces += value.split(separators, Qt::SkipEmptyParts);
    for (auto it = bodyTag.globalMatch(body); it.hasNext();)
        pieces.append(it.next().captured(2));

    QStringList out;
    for (QString piece : std::as_const(pieces)) {
        if (piece.startsWith(QLatin1Char('#')))
            piece.remove(0, 1);
        piece = piece.toLower();
        if (!piece.isEmpty())
            out.append(piece);
    }
    return out;
}

bool VaultMarkdown::isPrivate(const QString& text)
{
    static const QRegularExpression tagsLine = VaultText::pattern(QStringLiteral("(^|\\s)tags:.*#?private"));
    const QString head = VaultText::graphemePrefix(text, 800).toLower();
    if (tagsLine.match(head).hasMatch())
        return true;
    return VaultText::graphemePrefix(head, 400).contains(QLatin1String("#private"));
}

QString VaultMarkdown::summary(const QString& text, int limit)
{
    static const std::array<Rule, 5> blocks{{
        {VaultText::pattern(QStringLiteral("<!--[\\s\\S]*?-->")), QStringLiteral(" ")},
        {VaultText::pattern(QStringLiteral("<%[\\s\\S]*?%>")), QStringLiteral(" ")},
        {VaultText::pattern(QStringLiteral("(?m)^\\s*\u2190.*\u2192\\s*$")), QStringLiteral(" ")},
        {VaultText::pattern(QStringLiteral("(?m)^#+\\s.*$")), QStringLiteral(" ")},
        {VaultText::pattern(QStringLiteral("(?m)^\\s*Source:.*$")), QStringLiteral(" ")},
    }};
    static const std::array<Rule, 4> inline_{{
        {VaultText::pattern(QStringLiteral("\\[\\[([^\\]|]+)\\|([^\\]]*)\\]\\]")), QStringLiteral("\\2")},
        {VaultText::pattern(QStringLiteral("\\[\\[([^\\]]+)\\]\\]")), QStringLiteral("\\1")},
        {VaultText::pattern(QStringLiteral("[*_`>]")), QString()},
        {VaultText::pattern(QStringLiteral("\\s+")), QStringLiteral(" ")},
    }};

    const VaultFrontMatter fm = frontMatter(text);
    const QString lead = plainText(fm.fields.value(QStringLiteral("summary")).join(QLatin1Char(' ')));
    const QString body = VaultText::trimBlanks(applied(applied(fm.body, blocks), inline_));
    QString result = lead.isEmpty() ? body : lead + QStringLiteral(" \u00B7 ") + body;
    if (VaultText::graphemeCount(result) > limit) {
        result = VaultText::graphemePrefix(result, limit);
        const qsizetype space = result.lastIndexOf(QLatin1Char(' '));
        if (space >= 0)
            result.truncate(space);
        result += QStringLiteral("\u2026");
    }
    return result;
}
