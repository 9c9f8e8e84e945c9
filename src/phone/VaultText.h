#pragma once

#include <QCollator>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// One line of a note: split at "\n", numbered from 0. A line that ended in "\r\n" is held without
// its "\r" (every rule sees the line without it) and remembers it, so a rewritten line gets it back.
struct VaultLine
{
    QString text;
    bool cr = false;
};

// The text rules the vault's readers and writers share, so that all of them number lines, match
// patterns and count characters the same way. Pure functions; any thread.
class VaultText
{
public:
    // A pattern with the vault's rules: Unicode classes for \s, \d and \w, and every line break
    // (also a lone "\r") ends a line for "." and the anchors. Compiled at once, so one instance
    // may be shared by threads; keep it in a function-local static.
    static QRegularExpression pattern(const QString& source);
    // Every match replaced by with, where \1, \2 name capture groups.
    static QString replaced(const QString& text, const QRegularExpression& pattern, const QString& with);

    // The lines of a note; a text with n line feeds has n + 1 lines.
    static QList<VaultLine> lines(const QString& text);
    static QString joined(const QList<VaultLine>& lines);
    // The line without a final "\r".
    static QStringView withoutCr(QStringView line);

    // Lengths and prefixes in user-perceived characters (grapheme clusters).
    static qsizetype graphemeCount(const QString& text);
    static QString graphemePrefix(const QString& text, qsizetype count);
    // The longest prefix of at most maxBytes in UTF-8 that ends on a grapheme boundary.
    static QString utf8Prefix(const QString& text, qsizetype maxBytes);

    // The user's collation for ordering names. Under the bare C locale (no language chosen) the
    // common Unicode order stands in, so "alpha" still comes before "Beta".
    static QCollator collator(Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
    // The file manager's order: case-insensitive in the collator's order (give it a
    // case-insensitive one), runs of digits compared as numbers ("9 a" before "10 B").
    static int finderCompare(const QString& a, const QString& b, const QCollator& collator);

    // Blanks and tabs removed at both ends (line breaks stay).
    static QString trimBlanks(const QString& text);
    static QStringView trimBlanks(QStringView text);
};
