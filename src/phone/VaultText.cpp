/*
 * Builds patterns, splits notes into lines and joins them again, cuts text to a length, and orders
 * names. The functions keep no state, so each result depends on the arguments alone, except that
 * collator also reads the default locale. lines and joined are a pair: joining what lines returned
 * gives back the same text. finderCompare takes its collator from the caller, so a sort can build
 * one and use it for every comparison.
 */
#include "phone/VaultText.h"

#include <QCollator>
#include <QTextBoundaryFinder>

QRegularExpression VaultText::pattern(const QString& source)
{
    // (*ANY): CR, LF, CRLF and the Unicode line separators all end a line, as in ICU, so "." never
    // swallows the "\r" of a Windows line break.
    QRegularExpression re(QStringLiteral("(*ANY)") + source, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    // Stops a build with assertions on a malformed pattern. Without them the check is gone and an
    // invalid pattern matches nothing.
    Q_ASSERT_X(re.isValid(), "VaultText::pattern", qPrintable(re.errorString()));
    return re;
}

QString VaultText::replaced(const QString& text, const QRegularExpression& pattern, const QString& with)
{
    QString out = text;
    out.replace(pattern, with);
    return out;
}

QList<VaultLine> VaultText::lines(const QString& text)
{
    QList<VaultLine> out;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const QStringView piece = QStringView(text).mid(start, (end < 0 ? text.size() : end) - start);
        // A "\r" belongs to the line break only when a "\n" follows. "a\r\nb\r" gives "a" with cr
        // set and then "b\r" with cr unset.
        const bool cr = end >= 0 && piece.endsWith(QLatin1Char('\r'));
        out.append({(cr ? piece.chopped(1) : piece).toString(), cr});
        if (end < 0)
            break;
        start = end + 1;
    }
    return out;
}

QString VaultText::joined(const QList<VaultLine>& lines)
{
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += lines[i].text;
        // The "\r" goes before the "\n" that the next round adds. lines never sets cr on its last
        // line, but if a caller moves such a line to the end, the text ends in a lone "\r".
        if (lines[i].cr)
            out += QLatin1Char('\r');
    }
    return out;
}

QStringView VaultText::withoutCr(QStringView line)
{
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

qsizetype VaultText::graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString VaultText::graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Fast path: each UTF-16 unit is at least part of one character.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // The text has fewer clusters than asked for, though more UTF-16 units, as with combining
        // marks or emoji.
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString VaultText::utf8Prefix(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype good = 0;
    qsizetype bytes = 0;
    qsizetype position = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // Clusters are added whole. For "aé€" and maxBytes 4 the sum runs 1, 3, 6, so the result
        // is "aé". If the first cluster is already too big, the result is empty.
        bytes += QStringView(text).mid(position, next - position).toUtf8().size();
        if (bytes > maxBytes)
            break;
        good = next;
        position = next;
    }
    return text.left(good);
}

QString VaultText::trimBlanks(const QString& text)
{
    return trimBlanks(QStringView(text)).toString();
}

QStringView VaultText::trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QCollator VaultText::collator(Qt::CaseSensitivity sensitivity)
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator out(locale);
    out.setCaseSensitivity(sensitivity);
    return out;
}

int VaultText::finderCompare(const QString& a, const QString& b, const QCollator& collator)
{
    // Runs of digits and of other characters, taken in turn from both names.
    const auto run = [](const QString& s, qsizetype& i) {
        // Needs i inside s. The first character always matches its own kind, so a run is never
        // empty and the main loop moves on in both names.
        const qsizetype start = i;
        const bool digits = s[i].isDigit();
        while (i < s.size() && s[i].isDigit() == digits)
            ++i;
        return QStringView(s).mid(start, i - start);
    };
    // A run of digits without its leading zeros (one zero stays).
    const auto number = [](QStringView digits) {
        qsizetype zeros = 0;
        while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0'))
            ++zeros;
        return digits.mid(zeros);
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = run(a, i);
        const QStringView y = run(b, j);
        int order = 0;
        if (x[0].isDigit() && y[0].isDigit()) {
            const QStringView xn = number(x);
            const QStringView yn = number(y);
            // Without leading zeros the longer number is the larger, so nothing is converted and
            // no length can overflow: "10" against "9" is 2 digits against 1. Equal lengths
            // compare digit by digit.
            order = xn.size() != yn.size() ? (xn.size() < yn.size() ? -1 : 1) : xn.compare(yn);
        } else {
            order = collator.compare(x, y);
        }
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // All paired runs were equal, so the name with something left comes later: "note" before
    // "note2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Different names can end here, such as "a01" and "a1". A caller that needs a strict order
    // must break the tie itself.
    return 0;
}
