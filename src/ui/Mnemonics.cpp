#include "ui/Mnemonics.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace {

// Where in title the access key goes: a word's first letter first, then any letter.
// The access key a menu text marks, if any: the character after a single "&".
std::optional<QChar> markedKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1];
        ++i;
    }
    return std::nullopt;
}

// The places in title that can carry its access key, best first: a word's first letter, then any
// letter or digit; letters already taken are left out.
QList<qsizetype> candidates(const QString& title, const QString& taken)
{
    QList<qsizetype> starts;
    QList<qsizetype> others;
    QString seen;
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i].toLower();
        if (!title[i].isLetterOrNumber() || taken.contains(c))
            continue;
        const bool wordStart = i == 0 || !title[i - 1].isLetterOrNumber();
        if (wordStart && !seen.contains(c)) {
            starts.append(i);
            seen += c;
        }
    }
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i].toLower();
        if (title[i].isLetterOrNumber() && !taken.contains(c) && !seen.contains(c)) {
            others.append(i);
            seen += c;
        }
    }
    return starts + others;
}

// Gives item a key, taking one from an earlier item when that item can move to another (a
// matching by augmenting paths): the greedy first choice leaves late items with none.
bool assignKey(qsizetype item, const QStringList& titles, const QList<QList<qsizetype>>& places,
               QHash<QChar, qsizetype>& owner, QList<qsizetype>& chosen, QSet<QChar>& visited)
{
    for (qsizetype at : places[item]) {
        const QChar key = titles[item][at].toLower();
        if (visited.contains(key))
            continue;
        visited.insert(key);
        const auto held = owner.constFind(key);
        if (held == owner.constEnd() || assignKey(*held, titles, places, owner, chosen, visited)) {
            owner.insert(key, item);
            chosen[item] = at;
            return true;
        }
    }
    return false;
}

} // namespace

QStringList withMnemonics(const QStringList& titles, const QString& taken)
{
    const QString used = taken.toLower();
    QList<QList<qsizetype>> places;
    places.reserve(titles.size());
    for (const QString& title : titles)
        places.append(candidates(title, used));
    QHash<QChar, qsizetype> owner;
    QList<qsizetype> chosen(titles.size(), -1);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // A free key of its own first; only an item left without one moves an earlier item.
        for (qsizetype at : std::as_const(places[i])) {
            const QChar key = titles[i][at].toLower();
            if (!owner.contains(key)) {
                owner.insert(key, i);
                chosen[i] = at;
                break;
            }
        }
        if (chosen[i] < 0) {
            QSet<QChar> visited;
            assignKey(i, titles, places, owner, chosen, visited);
        }
    }
    QStringList out;
    out.reserve(titles.size());
    for (qsizetype t = 0; t < titles.size(); ++t) {
        const QString& title = titles[t];
        QString text;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (i == chosen[t])
                text += u'&';
            text += title[i];
            if (title[i] == u'&')
                text += u'&';
        }
        out.append(text);
    }
    return out;
}

QStringList withMenuMnemonics(const QStringList& menuTexts)
{
    QString taken;
    for (const QString& text : menuTexts) {
        if (const std::optional<QChar> key = markedKey(text))
            taken += key->toLower();
    }
    QStringList out;
    out.reserve(menuTexts.size());
    for (const QString& text : menuTexts) {
        if (markedKey(text)) {
            out.append(text);
            continue;
        }
        QString raw = text;
        raw.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const QString marked = withMnemonics({raw}, taken).constFirst();
        if (const std::optional<QChar> key = markedKey(marked))
            taken += key->toLower();
        out.append(marked);
    }
    return out;
}
