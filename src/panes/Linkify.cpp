#include "panes/Linkify.h"

#include "panes/LinkBrowser.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The alternatives, tried leftmost first: a mail address, a scheme address, "www.", a bare domain.
const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?<mail>(?<![\w.%+-])[\w.%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(?![\w-]))|)"
            R"((?<scheme>\b[A-Za-z][A-Za-z0-9+.-]*://[^\s<>"]+|\bmailto:[^\s<>"]+)|)"
            R"((?<www>(?<![\w.@/-])www\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*(?::\d+)?(?:[/?#][^\s<>"]*)?)|)"
            R"((?<bare>(?<![\w.@/:-])(?:[A-Za-z0-9-]+\.)+(?:com|org|net|io|dev|app|ai|co|uk|de|fr|nl|eu|edu|gov|me|info|tv|ly|sh)(?![\w-])(?::\d+)?(?:[/?#][^\s<>"]*)?))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Whether the pattern can match anywhere in text: each of its addresses holds "://" or "mailto:",
// or a dot before a letter, digit or hyphen (a domain's next label). Prose mostly holds none, and
// the pattern, tried at every character, costs far more than this look.
bool mayHoldAddress(const QString& text)
{
    if (text.contains(u"://") || text.contains(u"mailto:"))
        return true;
    for (qsizetype dot = text.indexOf(u'.'); dot >= 0 && dot + 1 < text.size();
         dot = text.indexOf(u'.', dot + 1)) {
        const char16_t next = text[dot + 1].unicode();
        if ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') ||
            (next >= u'0' && next <= u'9') || next == u'-')
            return true;
    }
    return false;
}

// Drops sentence punctuation and unbalanced closing brackets from the end of a match.
qsizetype trimmedLength(QStringView match)
{
    qsizetype length = match.size();
    while (length > 0) {
        const QChar last = match[length - 1];
        if (QStringView(u".,;:!?'\"").contains(last)) {
            --length;
            continue;
        }
        if (last == u')' || last == u']') {
            const QChar open = last == u')' ? u'(' : u'[';
            const QStringView kept = match.first(length);
            if (kept.count(open) < kept.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

// Whether any character of [start, end) already belongs to a link.
bool carriesLink(const QTextDocument& document, int start, int end)
{
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int from = fragment.position();
            const int to = from + fragment.length();
            if (to <= start || from >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                return true;
        }
    }
    return false;
}

} // namespace

QList<DetectedLink> detectLinks(const QString& text)
{
    QList<DetectedLink> found;
    if (!mayHoldAddress(text))
        return found;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype length = trimmedLength(match.capturedView());
        if (length == 0)
            continue;
        const QString matched = text.mid(match.capturedStart(), length);
        QString address;
        if (match.capturedLength(u"mail") > 0)
            address = QStringLiteral("mailto:") + matched;
        else if (match.capturedLength(u"scheme") > 0)
            address = matched;
        else
            address = QStringLiteral("http://") + matched;
        const QUrl url(address, QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        found.append({match.capturedStart(), length, url});
    }
    return found;
}

std::unique_ptr<QTextDocument> linkified(const QTextDocument& document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    // Raw text has one character per document position (paragraph breaks included), so offsets
    // into it are positions in the document.
    const QString text = copy->toRawText();
    for (const DetectedLink& link : detectLinks(text)) {
        if (!isWebURL(link.url))
            continue;
        const int start = int(link.start);
        const int end = int(link.start + link.length);
        if (start < 0 || end > copy->characterCount() || start >= end)
            continue;
        if (carriesLink(*copy, start, end))
            continue;
        QTextCursor cursor(copy.get());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.url.toString(QUrl::FullyEncoded));
        cursor.mergeCharFormat(format);
    }
    return copy;
}
