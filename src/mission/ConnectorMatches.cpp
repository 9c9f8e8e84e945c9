/*
 * Trims a typed search and tests it against the texts of an item, as one whole substring rather
 * than word by word.
 */
#include "mission/ConnectorMatches.h"

namespace {

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from).toString();
}

bool connectorMatches(const QString& query, const QStringList& texts)
{
    const QString search = trimmedBlanks(query);
    // Needed as an early answer: with no texts the loop below would return false even for a blank
    // search.
    if (search.isEmpty())
        return true;
    for (const QString& text : texts) {
        if (text.contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
