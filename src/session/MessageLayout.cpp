#include "session/MessageLayout.h"

#include "core/TextPrefix.h"
#include "panes/LinkBrowser.h"
#include "panes/Linkify.h"
#include "platform/Symbols.h"
#include "session/ReplyBlocks.h"
#include "ui/Theme.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>

#include <numeric>

namespace {

constexpr qreal kColumnSpacing = 4;
constexpr qreal kPieceSpacing = 9;
constexpr qreal kImageSpacing = 6;
constexpr qreal kCodePadding = 8;
constexpr qreal kActionPadding = 7;
constexpr qreal kCellSpacing = 12;
constexpr qreal kRowSpacing = 5;
// A picture larger than this is not decoded at all.
constexpr qint64 kMaxImagePixels = 40'000'000;

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QColor accent(ThemeMode mode)
{
    return Theme::tint(mode);
}

QColor dimmed(ThemeMode mode)
{
    return Theme::mutedColor(mode);
}

qreal radius(ThemeMode mode)
{
    return mode == ThemeMode::pro ? 12 : 0;
}

// A rectangle rounded by r, far taller than the part in view, drawn as that part: cut a corner's
// height and two pixels beyond it, where the rounded ends of the cut do not show, and no nearer a
// real end than the height of two corners (a shorter rectangle would round the corner in view
// less). bothEnds, when given, tells whether the cut ends lie beyond the part at both ends.
QRectF cutAroundView(const QRectF& rect, const QRectF& visible, qreal r, bool* bothEnds = nullptr)
{
    const qreal margin = r + 2;
    if (bothEnds)
        *bothEnds = rect.top() < visible.top() - margin && rect.bottom() > visible.bottom() + margin;
    QRectF cut = rect;
    cut.setTop(std::max(rect.top(), std::min(visible.top() - margin, rect.bottom() - 2 * r - 2)));
    cut.setBottom(std::min(rect.bottom(), std::max(visible.bottom() + margin, rect.top() + 2 * r + 2)));
    return cut;
}

QFont monospaced(qreal size, bool bold = false)
{
    return Theme::monospacedFont(size, bold ? QFont::Bold : QFont::Normal);
}

// The text colour, fill and border of a bubble by role and look.
struct Look
{
    QColor text;
    QColor fill;
    QColor border;
};

Look lookFor(MessageRole role, ThemeMode mode)
{
    if (role == MessageRole::stdin) {
        if (mode == ThemeMode::pro)
            return {Theme::textOn(Theme::systemBlue()), Theme::systemBlue(), Qt::transparent};
        return {Color::phosphor(), withAlpha(Color::phosphor(), 0.12), Color::phosphor()};
    }
    if (role == MessageRole::stdout) {
        if (mode == ThemeMode::pro)
            return {Theme::foreground(mode), Theme::panelBackground(mode), Qt::transparent};
        return {withAlpha(Color::phosphor(), 0.85), Color::phosphorPanel(), Theme::secondaryColor(mode)};
    }
    if (mode == ThemeMode::pro)
        return {Theme::foreground(mode), Theme::windowBackground(mode), Qt::transparent};
    return {withAlpha(Color::phosphor(), 0.85), Qt::black, Theme::secondaryColor(mode)};
}

// Plain text with formats being put together, and the links among it.
struct Runs
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<QPair<QPair<int, int>, QUrl>> links;

    void add(const QString& piece, const QTextCharFormat& format, const QUrl& link = {})
    {
        if (piece.isEmpty())
            return;
        const int from = int(text.size());
        text += piece;
        formats.append({from, int(piece.size()), format});
        if (link.isValid() && !link.isEmpty())
            links.append({{from, from + int(piece.size())}, link});
    }
    // Bare web addresses become links where the text has none.
    void linkify(const QColor& linkColour)
    {
        for (const DetectedLink& found : detectLinks(text)) {
            if (!isWebURL(found.url))
                continue;
            const int from = int(found.start);
            const int to = int(found.start + found.length);
            const bool taken = std::any_of(links.cbegin(), links.cend(), [&](const auto& l) {
                return l.first.first < to && from < l.first.second;
            });
            if (taken)
                continue;
            QTextCharFormat f;
            f.setForeground(linkColour);
            f.setFontUnderline(true);
            formats.append({from, to - from, f});
            links.append({{from, to}, found.url});
        }
    }
};

QTextCharFormat plainFormat(const QFont& font, const QColor& colour)
{
    QTextCharFormat f;
    f.setFont(font);
    f.setForeground(colour);
    return f;
}

// Inline Markdown of one text onto runs, over a base format in a base font (the format's own, or
// the font of the text the runs are laid out in, when the format leaves it to the text).
void addInline(Runs& runs, const QString& text, const QTextCharFormat& base, const QColor& linkColour,
               const QFont* baseFont = nullptr)
{
    for (const InlineRun& run : inlineMarkdown(text)) {
        // A run without marks keeps the base format itself, not a copy of it made again from its font.
        QTextCharFormat f = base;
        if (run.bold || run.italic || run.code || run.strike) {
            QFont font = baseFont ? *baseFont : base.font();
            if (run.bold)
                font.setBold(true);
            if (run.italic)
                font.setItalic(true);
            if (run.code)
                font.setFamilies({Theme::monospacedFont(font.pointSizeF() / 0.75).family()});
            if (run.strike)
                font.setStrikeOut(true);
            f.setFont(font);
        }
        QUrl link;
        if (!run.link.isEmpty()) {
            link = QUrl(run.link);
            f.setForeground(linkColour);
            f.setFontUnderline(true);
        }
        runs.add(run.text, f, link);
    }
}

// A prose block's text and formats onto the runs of its run of prose, in the reply's formats.
void addProseBlock(Runs& runs, const ReplyBlock& block, ThemeMode mode, const QFont& body,
                   const QTextCharFormat& base, const QTextCharFormat& bullet, const QTextCharFormat& number)
{
    const QColor linkColour = accent(mode);
    switch (block.kind) {
    case ReplyBlock::Kind::heading: {
        QFont font = Theme::font(mode, block.level <= 2 ? 17 : 15, true);
        QTextCharFormat f = plainFormat(font, accent(mode));
        Runs heading;
        addInline(heading, block.text, f, linkColour);
        for (const QTextLayout::FormatRange& range : heading.formats) {
            QTextCharFormat g = range.format;
            g.setFont(font);
            g.setForeground(accent(mode));
            runs.add(heading.text.mid(range.start, range.length), g);
        }
        break;
    }
    case ReplyBlock::Kind::paragraph:
        addInline(runs, block.text, base, linkColour, &body);
        break;
    case ReplyBlock::Kind::bullets:
        for (qsizetype i = 0; i < block.items.size(); ++i) {
            if (i > 0)
                runs.add(QStringLiteral("\n"), base);
            runs.add(QStringLiteral("•  "), bullet);
            addInline(runs, block.items[i], base, linkColour, &body);
        }
        break;
    case ReplyBlock::Kind::numbered:
        for (qsizetype i = 0; i < block.items.size(); ++i) {
            if (i > 0)
                runs.add(QStringLiteral("\n"), base);
            runs.add(block.numbers[i] + QStringLiteral(".  "), number);
            addInline(runs, block.items[i], base, linkColour, &body);
        }
        break;
    case ReplyBlock::Kind::quote: {
        runs.add(QStringLiteral("▎ "), plainFormat(body, accent(mode)));
        QFont italic = Theme::font(mode, 14, false);
        italic.setItalic(true);
        addInline(runs, block.text, plainFormat(italic, dimmed(mode)), linkColour);
        break;
    }
    case ReplyBlock::Kind::rule:
        runs.add(QString(16, QChar(0x2500)), plainFormat(body, Theme::secondaryColor(mode)));
        break;
    case ReplyBlock::Kind::code:
    case ReplyBlock::Kind::table:
        break;
    }
}

// Whether what lies between two heights of a layout shows in the part of it that is visible (all of
// it when visible is null). Only the vertical extent matters: everything in a bubble is at most the
// row's width.
bool shownIn(const QRectF& visible, qreal top, qreal bottom)
{
    return visible.isNull() || (bottom >= visible.top() && top <= visible.bottom());
}

std::optional<QImage> decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a[i], b[i]))
            return false;
    }
    return true;
}

// Equal blocks, found cheaply for the blocks that a growing reply shares with its last snapshot.
bool sameBlock(const ReplyBlock& a, const ReplyBlock& b)
{
    if (a.kind != b.kind || a.level != b.level || !sameText(a.text, b.text) || !sameTexts(a.items, b.items) ||
        !sameTexts(a.numbers, b.numbers) || a.rows.size() != b.rows.size())
        return false;
    if (a.rows.constData() == b.rows.constData())
        return true;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        if (!sameTexts(a.rows[i], b.rows[i]))
            return false;
    }
    return true;
}

bool isProse(ReplyBlock::Kind kind)
{
    return kind != ReplyBlock::Kind::code && kind != ReplyBlock::Kind::table;
}

} // namespace

MessageLayout::MessageLayout(const StreamMessage& message, const QString& displayText, ThemeMode mode,
                             qreal width, int terminals, const ReplyBlockList* blocks,
                             MessageLayout* reuse)
    : m_mode(mode), m_role(message.role), m_terminals(terminals), m_width(width)
{
    // Only a reply laid out for the same look, width, shells and pictures lends its pieces.
    if (reuse && (message.role != MessageRole::stdout || reuse->m_role != MessageRole::stdout ||
                  reuse->m_mode != mode || reuse->m_width != width || reuse->m_terminals != terminals ||
                  reuse->m_empty || reuse->m_imageBytes != message.images))
        reuse = nullptr;
    const bool user = message.role == MessageRole::stdin;
    const bool blank = displayText.trimmed().isEmpty();
    if (message.role == MessageRole::stdout && blank && message.images.isEmpty()) {
        m_empty = true;
        return;
    }
    const qreal column = std::max<qreal>(80, width - (user ? 40 : 48));
    const qreal columnLeft = user ? width - column : 0;
    qreal y = 0;

    // Images: an agent's each on its line, everyone else's as a row of square thumbnails.
    if (reuse) {
        m_images = std::move(reuse->m_images);
        for (const Image& image : std::as_const(m_images))
            y = image.rect.bottom() + kColumnSpacing;
    } else if (!message.images.isEmpty()) {
        if (message.role == MessageRole::stdout) {
            for (const QByteArray& bytes : message.images) {
                const std::optional<QImage> image = decodeImage(bytes);
                if (!image)
                    continue;
                const qreal w = std::min<qreal>({kAgentImageWidth, column, qreal(image->width())});
                const qreal h = w * image->height() / std::max(1, image->width());
                m_images.append({*image, QRectF(columnLeft, y, w, h), false});
                y += h + kColumnSpacing;
            }
        } else {
            QList<QImage> decoded;
            for (const QByteArray& bytes : message.images) {
                if (const std::optional<QImage> image = decodeImage(bytes))
                    decoded.append(*image);
            }
            const qreal rowWidth =
                decoded.size() * kThumbnail + std::max<qsizetype>(0, decoded.size() - 1) * kImageSpacing;
            qreal x = user ? width - rowWidth : columnLeft;
            for (const QImage& image : decoded) {
                m_images.append({image, QRectF(x, y, kThumbnail, kThumbnail), true});
                x += kThumbnail + kImageSpacing;
            }
            if (!decoded.isEmpty())
                y += kThumbnail + kColumnSpacing;
        }
    }

    if (blank) {
        m_height = std::max<qreal>(0, y - kColumnSpacing);
        return;
    }

    const Look look = lookFor(message.role, mode);
    const qreal inner = column - 2 * kPadding;
    const qreal textTop = y + kPadding;
    qreal bottom = textTop;
    qreal right = 0;
    if (message.role == MessageRole::stdout) {
        m_imageBytes = message.images;
        m_textTop = textTop;
        if (reuse && reuse->m_textTop != textTop)
            reuse = nullptr;
        if (blocks)
            buildReply(*blocks, 0, textTop, inner, bottom, right, reuse);
        else
            buildReply(parseReplyBlocks(displayText), 0, textTop, inner, bottom, right, reuse);
    } else {
        Runs runs;
        runs.add(displayText, plainFormat(Theme::font(mode, 14, false), look.text));
        runs.linkify(message.role == MessageRole::stdin && mode == ThemeMode::pro ? look.text : accent(mode));
        const qreal h =
            addText(runs.text, runs.formats, Theme::font(mode, 14, false), look.text, 0, textTop, inner);
        m_texts.back().links = runs.links;
        const QTextLayout& laidOut = *m_texts.back().layout;
        for (int i = 0; i < laidOut.lineCount(); ++i)
            right = std::max(right, laidOut.lineAt(i).naturalTextWidth());
        bottom = textTop + h;
    }
    placeBubble(y, column, columnLeft, user, bottom, right);
}

bool MessageLayout::update(const StreamMessage& message, const QString& displayText, ThemeMode mode,
                           qreal width, int terminals, const ReplyBlockList& blocks, qsizetype knownSame)
{
    if (message.role != MessageRole::stdout || m_role != MessageRole::stdout || m_empty ||
        m_bubble.isEmpty() || mode != m_mode || width != m_width || terminals != m_terminals ||
        m_imageBytes != message.images || QStringView(displayText).trimmed().isEmpty())
        return false;
    const qreal column = std::max<qreal>(80, width - 48);
    qreal bottom = m_textTop;
    qreal right = 0;
    const QRectF before = m_bubble;
    const qreal keptBottom =
        buildReply(blocks, 0, m_textTop, column - 2 * kPadding, bottom, right, this, knownSame);
    placeBubble(m_bubble.top(), column, 0, false, bottom, right);
    // The bubble's sides and top stay where they were: only its blocks from the first laid out
    // anew down, and its foot, draw differently.
    const bool sameSides = m_bubble.left() == before.left() && m_bubble.width() == before.width() &&
                           m_bubble.top() == before.top();
    // A growing code block first laid out anew draws as it did down to the runs of its lines kept.
    qreal kept = std::max(keptBottom, m_codeKeptBottom);
    if (m_displaced && m_displaced->layout) {
        const qsizetype at = m_placed.texts;
        if (m_displacedPiece < m_pieces.size() && m_pieces[m_displacedPiece].texts == at + 1 &&
            at < qsizetype(m_texts.size()))
            kept = std::max(kept, keptLinesBottom(*m_displaced, m_texts[at]));
        m_displaced.reset();
    }
    // The old foot's rounded corners (or square outline) start a corner's height above it: there the
    // sides now run straight down.
    m_changedFrom = sameSides ? std::min(kept, before.bottom() - radius(m_mode) - 1) : 0;
    return true;
}

namespace {

// How far from their starts two lists of formats lay the same formats over the same text: ranges
// that follow the first that differ may start anywhere, a link's over the runs before it.
int sameFormatsUpTo(const QList<QTextLayout::FormatRange>& a, const QList<QTextLayout::FormatRange>& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i].start == b[i].start && a[i].length == b[i].length &&
           a[i].format == b[i].format)
        ++i;
    int upTo = std::numeric_limits<int>::max();
    if (i < a.size() && i < b.size() && a[i].start == b[i].start && a[i].format == b[i].format)
        upTo = a[i].start + std::min(a[i].length, b[i].length);
    else if (i < a.size() || i < b.size())
        upTo = i < a.size() && i < b.size() ? std::min(a[i].start, b[i].start)
                                            : (i < a.size() ? a[i].start : b[i].start);
    for (qsizetype j = i + 1; j < a.size(); ++j)
        upTo = std::min(upTo, a[j].start);
    for (qsizetype j = i + 1; j < b.size(); ++j)
        upTo = std::min(upTo, b[j].start);
    return upTo;
}

// Whether a character of this direction reads or embeds right to left, and so can turn the order
// of the characters around it.
bool turnsOrder(QChar::Direction direction)
{
    switch (direction) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// How far a text reads left to right whatever follows: up to its first character that reads or
// embeds right to left, provided a left-to-right letter comes before it (otherwise nowhere), so
// that no later character can turn the order of what comes before.
int leftToRightUpTo(const QString& text)
{
    bool letter = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar::Direction direction = text.at(i).direction();
        if (turnsOrder(direction))
            return letter ? int(i) : 0;
        letter = letter || direction == QChar::DirL;
    }
    return letter ? int(text.size()) : 0;
}

} // namespace

qreal MessageLayout::keptLinesBottom(const Text& before, const Text& after)
{
    // A line draws as it did when it holds the same characters in the same formats at the same
    // place, broken and measured alike, and the character after it (which its last glyph may be
    // shaped against) is the same too.
    const QTextLayout& a = *before.layout;
    const QTextLayout& b = *after.layout;
    if (before.origin != after.origin || before.colour != after.colour || a.font() != b.font() ||
        a.textOption().wrapMode() != b.textOption().wrapMode() ||
        a.textOption().alignment() != b.textOption().alignment() ||
        a.textOption().textDirection() != b.textOption().textDirection())
        return after.origin.y();
    const int same = std::min({int(commonPrefix(a.text(), b.text())),
                               sameFormatsUpTo(a.formats(), b.formats()), leftToRightUpTo(b.text())});
    qreal bottom = 0;
    for (int i = 0; i < std::min(a.lineCount(), b.lineCount()); ++i) {
        const QTextLine p = a.lineAt(i);
        const QTextLine q = b.lineAt(i);
        const int end = p.textStart() + p.textLength();
        if (p.textStart() != q.textStart() || p.textLength() != q.textLength() || end + 1 > same ||
            p.position() != q.position() || p.width() != q.width() || p.height() != q.height() ||
            p.ascent() != q.ascent() || p.descent() != q.descent() ||
            p.naturalTextWidth() != q.naturalTextWidth())
            break;
        bottom = q.y() + q.height();
    }
    return after.origin.y() + bottom;
}

void MessageLayout::placeBubble(qreal top, qreal column, qreal columnLeft, bool user, qreal bottom,
                                qreal right)
{
    const qreal y = top;
    // The bubble is as wide as its text needs, within the column.
    const qreal bubbleWidth = std::min(column, std::ceil(right) + 2 * kPadding);
    const qreal bubbleLeft = user ? m_width - bubbleWidth : columnLeft;
    // Pieces taken from an earlier layout stand in place already (an agent's bubble starts at the
    // column's left whatever its width).
    for (qsizetype i = m_placed.texts; i < qsizetype(m_texts.size()); ++i)
        m_texts[i].origin.rx() += bubbleLeft + kPadding;
    for (qsizetype i = m_placed.code; i < m_code.size(); ++i) {
        CodeBlock& block = m_code[i];
        block.frame.translate(bubbleLeft + kPadding, 0);
        block.copyRect.translate(bubbleLeft + kPadding, 0);
        block.terminalRect.translate(bubbleLeft + kPadding, 0);
    }
    for (qsizetype i = m_placed.tables; i < m_tables.size(); ++i)
        m_tables[i].frame.translate(bubbleLeft + kPadding, 0);
    m_bubble = QRectF(bubbleLeft, y, bubbleWidth, bottom - y + kPadding);
    m_height = m_bubble.bottom();
}

qreal MessageLayout::addText(const QString& plain, const QList<QTextLayout::FormatRange>& formats,
                             const QFont& font, const QColor& colour, qreal x, qreal y, qreal width,
                             bool wrapAnywhere)
{
    Text text;
    text.plain = plain;
    // Paragraph breaks stay line breaks inside one layout.
    QString shown = plain;
    shown.replace(u'\n', QChar::LineSeparator);
    text.layout = std::make_unique<QTextLayout>(shown, font);
    // The glyphs are kept with the lines, so that drawing the text again does not shape it again.
    text.layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.layout->setTextOption(option);
    text.layout->setFormats(QVector<QTextLayout::FormatRange>(formats.cbegin(), formats.cend()));
    text.colour = colour;
    text.origin = QPointF(x, y);
    layOutText(text, width);
    const qreal h = text.height;
    m_texts.push_back(std::move(text));
    return h;
}

void MessageLayout::layOutText(Text& text, qreal width)
{
    QTextLayout& layout = *text.layout;
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    text.height = y;
    Q_UNUSED(widest);
}

namespace {

// How many lines of a code block are laid out together: a growing block lays out again the run its
// last line is in and what follows, a dozen lines or so, however long the block is.
constexpr int kCodeRunLines = 16;

// Whether a text holds a character that reads or embeds right to left: such a character orders the
// lines around it by what comes before and after, so the text is laid out at once.
bool codeReadsRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (turnsOrder(QChar::direction(c)))
            return true;
    }
    return false;
}

} // namespace

qreal MessageLayout::addCode(const QString& code, const QFont& font, const QColor& colour, qreal x, qreal y,
                             qreal width, std::optional<Text> before)
{
    Text text;
    text.plain = code;
    text.colour = colour;
    text.origin = QPointF(x, y);
    std::vector<Text::Lines>& runs = text.runs;
    // The runs before the one the code first changed in stand as they were: each ends at a line
    // break, and its lines break and draw whatever follows that break. The last run has no break
    // after it and is always laid out again.
    qsizetype from = 0;
    qreal top = 0;
    if (before && !before->layout && before->runs.size() > 1) {
        const qsizetype same = commonPrefix(before->plain, code);
        std::size_t keep = 0;
        while (keep + 1 < before->runs.size() && before->runs[keep + 1].start <= same)
            ++keep;
        if (keep > 0 && !codeReadsRightToLeft(QStringView(code).sliced(before->runs[keep].start))) {
            from = before->runs[keep].start;
            runs.reserve(keep + (code.size() - from) / (kCodeRunLines * 16) + 1);
            for (std::size_t i = 0; i < keep; ++i)
                runs.push_back(std::move(before->runs[i]));
            top = runs.back().y + runs.back().height;
            m_codeKeptBottom = y + top;
        }
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    // A run cut at a line break holds it, and the line before it is laid out, measured, hit and
    // drawn selected as it is within the whole block: not as the last line of a layout. The empty
    // line the layout starts after the break stands where the next run starts and draws nothing.
    const auto layOutRun = [&](qsizetype start, qsizetype end) {
        Text::Lines run;
        const bool cut = end < code.size();
        QString shown = code.mid(start, end - start + (cut ? 1 : 0));
        shown.replace(u'\n', QChar::LineSeparator);
        run.layout = std::make_unique<QTextLayout>(shown, font);
        run.layout->setCacheEnabled(true);
        run.layout->setTextOption(option);
        QTextLayout& layout = *run.layout;
        layout.beginLayout();
        qreal h = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, h));
            if (cut && line.textStart() >= shown.size())
                break;
            h += line.height();
        }
        layout.endLayout();
        run.start = int(start);
        run.y = top;
        run.height = h;
        top += h;
        runs.push_back(std::move(run));
    };
    if (from == 0 && codeReadsRightToLeft(code)) {
        layOutRun(0, code.size());
    } else {
        for (qsizetype start = from;;) {
            qsizetype end = start;
            for (int lines = 0;;) {
                const qsizetype lineEnd = code.indexOf(u'\n', end);
                if (lineEnd < 0) {
                    end = code.size();
                    break;
                }
                end = lineEnd;
                if (++lines == kCodeRunLines)
                    break;
                ++end;
            }
            layOutRun(start, end);
            if (end >= code.size())
                break;
            start = end + 1;
        }
    }
    text.height = top;
    m_texts.push_back(std::move(text));
    return top;
}

QPair<qsizetype, qsizetype> MessageLayout::runsWithin(const Text& text, qreal top, qreal bottom)
{
    const auto first = std::partition_point(text.runs.cbegin(), text.runs.cend(),
                                            [&](const Text::Lines& run) { return run.y + run.height < top; });
    const auto last = std::partition_point(first, text.runs.cend(),
                                           [&](const Text::Lines& run) { return run.y <= bottom; });
    return {first - text.runs.cbegin(), last - text.runs.cbegin()};
}

qreal MessageLayout::layOutCode(const ReplyBlock& block, qreal x, qreal top, qreal width, qreal& right,
                                std::optional<Text> before)
{
    const ThemeMode mode = m_mode;
    const Look look = lookFor(MessageRole::stdout, mode);
    // The code in its panel, a line, and the action row.
    CodeBlock code;
    code.code = block.text;
    const qreal codeTop = top;
    const qreal h = addCode(block.text, monospaced(12), look.text, x + kCodePadding, top + kCodePadding,
                            width - 2 * kCodePadding, std::move(before));
    code.textIndex = int(m_texts.size()) - 1;
    right = width;
    const QFont label = Theme::font(mode, 11, true);
    const qreal rowHeight = QFontMetricsF(label).height() + 2 * kActionPadding;
    const qreal rowTop = codeTop + h + 2 * kCodePadding + 1;
    if (m_terminals > 0) {
        code.copyRect = QRectF(x, rowTop, width / 2, rowHeight);
        code.terminalRect = QRectF(x + width / 2, rowTop, width / 2, rowHeight);
    } else {
        code.copyRect = QRectF(x, rowTop, width, rowHeight);
    }
    code.frame = QRectF(x, codeTop, width, rowTop + rowHeight - codeTop);
    m_code.append(code);
    top = code.frame.bottom();
    return top;
}

qreal MessageLayout::layOutTable(const ReplyBlock& block, qreal x, qreal top, qreal width, qreal& right)
{
    const ThemeMode mode = m_mode;
    const Look look = lookFor(MessageRole::stdout, mode);
    const QColor linkColour = accent(mode);
    // A grid: columns as wide as their widest cell, the first row bold.
    const qsizetype columns =
        std::accumulate(block.rows.cbegin(), block.rows.cend(), qsizetype(0),
                        [](qsizetype n, const QStringList& r) { return std::max(n, r.size()); });
    QList<qreal> widths(columns, 0);
    QList<QList<Runs>> cells;
    for (qsizetype r = 0; r < block.rows.size(); ++r) {
        QList<Runs> row;
        QFont font = Theme::font(mode, 13, r == 0);
        const QColor colour = mode == ThemeMode::pro
                                  ? (r == 0 ? Theme::systemBlue() : Theme::foreground(mode))
                                  : Color::phosphor();
        for (qsizetype c = 0; c < columns; ++c) {
            Runs cell;
            addInline(cell, c < block.rows[r].size() ? block.rows[r][c] : QString(),
                      plainFormat(font, colour), linkColour);
            cell.linkify(linkColour);
            widths[c] = std::max(widths[c], QFontMetricsF(font).horizontalAdvance(cell.text) + 1);
            row.append(cell);
        }
        cells.append(row);
    }
    // A table wider than the bubble shares the width out, its cells wrapping.
    const qreal natural = std::accumulate(widths.cbegin(), widths.cend(), qreal(0)) +
                          kCellSpacing * std::max<qsizetype>(0, columns - 1);
    if (natural > width && natural > 0) {
        const qreal factor = (width - kCellSpacing * std::max<qsizetype>(0, columns - 1)) /
                             std::max<qreal>(1, natural - kCellSpacing * std::max<qsizetype>(0, columns - 1));
        for (qreal& w : widths)
            w = std::max<qreal>(12, w * factor);
    }
    Table table;
    const qreal tableTop = top + 2;
    qreal rowY = tableTop;
    for (qsizetype r = 0; r < cells.size(); ++r) {
        qreal cellX = x;
        qreal rowH = 0;
        const QFont font = Theme::font(mode, 13, r == 0);
        for (qsizetype c = 0; c < columns; ++c) {
            const Runs& cell = cells[r][c];
            const qreal h = addText(cell.text, cell.formats, font, look.text, cellX, rowY, widths[c] + 1);
            m_texts.back().links = cell.links;
            rowH = std::max(rowH, h);
            cellX += widths[c] + kCellSpacing;
        }
        rowY += rowH;
        if (r == 0) {
            table.dividerY = rowY + kRowSpacing / 2;
        }
        rowY += kRowSpacing;
    }
    const qreal tableWidth = std::accumulate(widths.cbegin(), widths.cend(), qreal(0)) +
                             kCellSpacing * std::max<qsizetype>(0, columns - 1);
    table.frame = QRectF(x, tableTop, tableWidth, rowY - kRowSpacing - tableTop);
    right = std::max(right, std::min(width, tableWidth));
    m_tables.append(table);
    top = table.frame.bottom() + 2;
    return top;
}

qreal MessageLayout::buildReply(const ReplyBlockList& blocks, qreal x, qreal y, qreal width, qreal& bottom,
                                qreal& right, MessageLayout* reuse, qsizetype knownSame)
{
    const ThemeMode mode = m_mode;
    const Look look = lookFor(MessageRole::stdout, mode);
    const ProseFormats& prose = proseFormats();
    const QFont& body = prose.body;
    const QColor linkColour = accent(mode);
    const QTextCharFormat& base = prose.base;
    // Laid out again in place (a later snapshot of the same reply), or anew lending from another.
    const bool inPlace = reuse == this;

    // The pieces of the blocks a new snapshot left as they were come from the layout before. A
    // prose block's text holds its half of the blank line to the next prose block, so the last
    // block that stayed is laid out again when what follows it changed from prose to none or
    // else, or back.
    qsizetype reused = 0;
    qsizetype same = 0;
    if (reuse) {
        const ReplyBlockList& before = reuse->m_blocks;
        const qsizetype limit = std::min(blocks.size(), before.size());
        // The blocks the caller knows stayed are taken at its word, the last of them checked.
        same = std::clamp<qsizetype>(knownSame, 0, limit);
        if (same > 0 && !sameBlock(blocks[same - 1], before[same - 1]))
            same = 0;
        while (same < limit && sameBlock(blocks[same], before[same]))
            ++same;
        const auto proseAt = [](const ReplyBlockList& list, qsizetype i) {
            return i < list.size() && isProse(list[i].kind);
        };
        const bool lastStays =
            same > 0 && (!isProse(blocks[same - 1].kind) || proseAt(blocks, same) == proseAt(before, same));
        reused = lastStays ? same : std::max<qsizetype>(0, same - 1);
        reused = std::min(reused, reuse->m_pieces.size());
    }
    // The text of the first prose block laid out anew, as it was: the lines of it that come out
    // the same need not be drawn again.
    m_displaced.reset();
    const qsizetype firstNewText = reused > 0 ? reuse->m_pieces[reused - 1].texts : 0;
    if (inPlace && reused < m_pieces.size() && reused < m_blocks.size() && reused < blocks.size() &&
        isProse(m_blocks[reused].kind) && isProse(blocks[reused].kind) &&
        m_pieces[reused].texts == firstNewText + 1 && firstNewText < qsizetype(m_texts.size()))
        m_displaced = std::move(m_texts[firstNewText]);
    m_displacedPiece = reused;
    // The code block first laid out anew, when it was a code block before too (a fence still
    // growing): its runs of lines that stayed are kept.
    m_displacedCode.reset();
    m_displacedCodeBlock = -1;
    m_codeKeptBottom = 0;
    if (reuse && reused < reuse->m_pieces.size() && reused < reuse->m_blocks.size() &&
        reused < blocks.size() && reuse->m_blocks[reused].kind == ReplyBlock::Kind::code &&
        blocks[reused].kind == ReplyBlock::Kind::code && reuse->m_pieces[reused].texts == firstNewText + 1 &&
        firstNewText < qsizetype(reuse->m_texts.size()) && !reuse->m_texts[firstNewText].layout) {
        m_displacedCode = std::move(reuse->m_texts[firstNewText]);
        m_displacedCodeBlock = reused;
    }
    // In place, only the blocks after those that stayed are copied; the list is never shared with
    // the reader's, which would copy it whole when it next changes.
    if (inPlace) {
        m_blocks.resize(same);
        m_blocks.appendFrom(blocks, same);
    } else {
        m_blocks = blocks;
    }
    m_placed = Piece();
    qreal top = y;
    bool first = true;
    bool runHasText = false;
    if (inPlace && reused == 0) {
        m_texts.clear();
        m_code.clear();
        m_tables.clear();
        m_pieces.clear();
    }
    if (reused > 0) {
        const Piece last = reuse->m_pieces[reused - 1];
        if (inPlace) {
            m_texts.erase(m_texts.begin() + last.texts, m_texts.end());
            m_code.resize(last.code);
            m_tables.resize(last.tables);
            m_pieces.resize(reused);
        } else {
            for (qsizetype i = 0; i < last.texts; ++i)
                m_texts.push_back(std::move(reuse->m_texts[i]));
            m_code = reuse->m_code.mid(0, last.code);
            m_tables = reuse->m_tables.mid(0, last.tables);
            m_pieces = reuse->m_pieces.first(reused);
        }
        right = std::max(right, last.widest);
        top = last.bottom;
        first = !last.drawn;
        runHasText = last.runHasText;
        m_placed = {qsizetype(m_texts.size()), m_code.size(), m_tables.size(), 0, 0, false, false};
    }
    const qreal keptBottom = top;

    for (qsizetype index = reused; index < blocks.size(); ++index) {
        const ReplyBlock& block = blocks[index];
        qreal pieceRight = 0;
        const auto widest = [&pieceRight](const Text& t) {
            for (int i = 0; i < t.layout->lineCount(); ++i)
                pieceRight = std::max(pieceRight, t.layout->lineAt(i).naturalTextWidth());
        };
        if (!isProse(block.kind)) {
            runHasText = false;
            if (!first)
                top += kPieceSpacing;
            first = false;
            if (block.kind == ReplyBlock::Kind::code) {
                std::optional<Text> before;
                if (index == m_displacedCodeBlock)
                    before = std::exchange(m_displacedCode, std::nullopt);
                top = layOutCode(block, x, top, width, pieceRight, std::move(before));
            } else {
                top = layOutTable(block, x, top, width, pieceRight);
            }
        } else {
            // A run of prose blocks reads as one text with a blank line between blocks; each block
            // is laid out apart, the blank line's two line breaks split between the two.
            Runs runs;
            const bool hadText = runHasText;
            if (hadText)
                runs.add(QStringLiteral("\n"), base);
            addProseBlock(runs, block, mode, body, base, prose.bullet, prose.number);
            runHasText = runHasText || runs.text.size() > (hadText ? 1 : 0);
            const bool nextProse = index + 1 < blocks.size() && isProse(blocks[index + 1].kind);
            if (nextProse && runHasText)
                runs.add(QStringLiteral("\n"), base);
            if (!runs.text.isEmpty()) {
                if (!hadText && !first)
                    top += kPieceSpacing;
                runs.linkify(linkColour);
                const qreal h = addText(runs.text, runs.formats, body, look.text, x, top, width);
                m_texts.back().links = runs.links;
                widest(m_texts.back());
                top += h;
                first = false;
            }
        }
        right = std::max(right, pieceRight);
        m_pieces.append(
            {qsizetype(m_texts.size()), m_code.size(), m_tables.size(), top, right, runHasText, !first});
    }
    m_displacedCode.reset();
    bottom = top;
    return keptBottom;
}

const MessageLayout::ProseFormats& MessageLayout::proseFormats()
{
    if (!m_prose) {
        const QFont body = Theme::font(m_mode, 14, false);
        const QFont marker =
            m_mode == ThemeMode::pro ? Theme::systemFont(14, QFont::DemiBold) : monospaced(14, true);
        // Prose is laid out in the body font: its plain runs leave the font to the text, which keeps
        // the font's engine found, rather than naming it again for each run to be looked up anew.
        QTextCharFormat base;
        base.setForeground(lookFor(MessageRole::stdout, m_mode).text);
        m_prose = ProseFormats{body, base, plainFormat(marker, accent(m_mode)),
                               plainFormat(Theme::font(m_mode, 14, true), accent(m_mode))};
    }
    return *m_prose;
}

qint64 MessageLayout::cost() const
{
    qint64 bytes = sizeof(MessageLayout);
    for (const Text& text : m_texts)
        bytes += 96 * text.plain.size() + 256;
    for (const Image& image : m_images)
        bytes += image.image.sizeInBytes();
    for (const CodeBlock& code : m_code)
        bytes += 2 * code.code.size();
    return bytes;
}

QRect MessageLayout::coveredRect() const
{
    if (m_empty || m_bubble.isEmpty() || !lookFor(m_role, m_mode).fill.isValid() ||
        lookFor(m_role, m_mode).fill.alpha() != 255)
        return {};
    // The fill is the bubble half a pixel in, its corners rounded: two pixels in at the sides and a
    // corner's height more at the ends, a pixel is covered whole however the edges are shaded.
    const qreal r = radius(m_mode);
    const QRectF inner = m_bubble.adjusted(2, r + 2, -2, -r - 2);
    const int left = int(std::ceil(inner.left()));
    const int top = int(std::ceil(inner.top()));
    const int right = int(std::floor(inner.right()));
    const int bottom = int(std::floor(inner.bottom()));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

MessageLayout::Within MessageLayout::within(qreal top, qreal bottom) const
{
    Within all{{0, qsizetype(m_texts.size())}, {0, m_code.size()}, {0, m_tables.size()}};
    // A reply's blocks stand one under another, each within its piece: from the foot of the piece
    // before to its own. Anything else is looked through whole.
    if (m_pieces.isEmpty() || m_pieces.constLast().texts != qsizetype(m_texts.size()) ||
        m_pieces.constLast().code != m_code.size() || m_pieces.constLast().tables != m_tables.size())
        return all;
    // What a piece draws reaches a little beyond it: a panel's outline, a glyph below its line.
    constexpr qreal kReach = 2;
    const auto first = std::partition_point(m_pieces.cbegin(), m_pieces.cend(),
                                            [&](const Piece& piece) { return piece.bottom < top - kReach; });
    // The first piece that starts below the part: the one after the last whose foot is above it.
    const auto last = std::partition_point(
        first, m_pieces.cend(), [&](const Piece& piece) { return piece.bottom <= bottom + kReach; });
    const qsizetype from = first - m_pieces.cbegin();
    const qsizetype to = std::min<qsizetype>(m_pieces.size(), (last - m_pieces.cbegin()) + 1);
    const Piece none;
    const Piece& before = from > 0 ? m_pieces[from - 1] : none;
    const Piece& end = to > 0 ? m_pieces[to - 1] : none;
    return {{before.texts, end.texts}, {before.code, end.code}, {before.tables, end.tables}};
}

void MessageLayout::paint(QPainter& painter, const QPointF& topLeft,
                          const std::optional<QPair<int, QPair<int, int>>>& selection,
                          const QList<int>& copiedBlocks, const QRectF& visible) const
{
    if (m_empty)
        return;
    // The raster engine hands every fill of more than about a hundred spans (a hundred rows of a
    // bubble's side, say) to worker threads and waits for them: on a busy machine a screen of a
    // tall reply waited longer for those threads than it took to draw. Drawn in bands too short for
    // that, under a clip on whole device pixels, it comes out the same pixel for pixel. Only a plain
    // translation keeps the bands on whole pixels; anything else is drawn at once.
    const QTransform device = painter.transform();
    const auto atOnce = [&] {
        paintPart(painter, topLeft, selection, copiedBlocks, visible, QPair<int, int>(0, int(m_texts.size())),
                  true);
    };
    if (visible.isNull() || device.type() > QTransform::TxTranslate)
        return atOnce();
    // Below the painter's own translation, the screen's: a whole number of device pixels to a pixel
    // (as on a high-density screen), or a fractional one, on which bands could not meet exactly.
    const QTransform screen = device.inverted() * painter.deviceTransform();
    const auto whole = [](qreal x) { return std::abs(x - std::round(x)) < 1e-6; };
    const qreal scale = screen.m11();
    if (screen.type() > QTransform::TxScale || !qFuzzyCompare(scale, screen.m22()) || scale < 0.5 ||
        !whole(scale) || !whole(screen.dx()) || !whole(screen.dy()))
        return atOnce();
    const int step = std::max(1, 24 / int(std::round(scale)));
    // The rows the layout draws on (its borders reach half a pixel out) within the part in view.
    const qreal top = std::max(visible.top(), qreal(-2));
    const qreal bottom = std::min(visible.bottom(), m_height + 2);
    if (bottom <= top)
        return;
    const QRectF drawn(visible.left(), top, visible.width(), bottom - top);
    const QRect area = device.mapRect(drawn.translated(topLeft)).toAlignedRect();
    if (area.height() <= step)
        return atOnce();
    // The texts in view, found once rather than once a band: a long reply has thousands.
    QPair<int, int> texts(int(m_texts.size()), 0);
    const Within near = within(drawn.top(), drawn.bottom());
    for (int i = int(near.texts.first); i < int(near.texts.second); ++i) {
        const Text& text = m_texts[i];
        if (text.origin.y() + text.height >= drawn.top() && text.origin.y() <= drawn.bottom()) {
            texts.first = std::min(texts.first, i);
            texts.second = i + 1;
        }
    }
    const QTransform back = device.inverted();
    for (int y = area.top(); y <= area.bottom(); y += step) {
        const QRect band(area.left(), y, area.width(), std::min(step, area.bottom() + 1 - y));
        painter.save();
        painter.resetTransform();
        painter.setClipRect(band, Qt::IntersectClip);
        painter.setTransform(device);
        paintPart(painter, topLeft, selection, copiedBlocks,
                  back.mapRect(QRectF(band)).translated(-topLeft).intersected(visible), QPair<int, int>(0, 0),
                  true);
        painter.restore();
    }
    // The texts over the shapes of all the bands, each line once: drawn band by band, a line that
    // two bands cut was drawn twice. Each pixel still takes its shapes first and its text last.
    if (texts.first >= texts.second)
        return;
    painter.save();
    painter.resetTransform();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setTransform(device);
    paintPart(painter, topLeft, selection, copiedBlocks,
              back.mapRect(QRectF(area)).translated(-topLeft).intersected(visible), texts, false);
    painter.restore();
}

void MessageLayout::paintPart(QPainter& painter, const QPointF& topLeft,
                              const std::optional<QPair<int, QPair<int, int>>>& selection,
                              const QList<int>& copiedBlocks, const QRectF& visible, QPair<int, int> texts,
                              bool shapes) const
{
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (shapes) {
        paintImages(painter, visible);
        paintBubble(painter, visible);
        const Within near =
            visible.isNull()
                ? Within{{0, qsizetype(m_texts.size())}, {0, m_code.size()}, {0, m_tables.size()}}
                : within(visible.top(), visible.bottom());
        // Code panels behind their text.
        for (int i = int(near.code.first); i < int(near.code.second); ++i)
            paintCodePanel(painter, i, copiedBlocks.contains(i), visible);
        for (qsizetype t = near.tables.first; t < near.tables.second; ++t)
            paintTableRule(painter, m_tables[t], visible);
    }
    paintTexts(painter, selection, visible, texts);
    painter.restore();
}

void MessageLayout::paintImages(QPainter& painter, const QRectF& visible) const
{
    const auto shown = [&visible](qreal top, qreal bottom) { return shownIn(visible, top, bottom); };
    const qreal r = radius(m_mode);
    const qreal border = m_mode == ThemeMode::dos ? 1 : 0;
    for (const Image& image : m_images) {
        if (!shown(image.rect.top(), image.rect.bottom()))
            continue;
        QPainterPath clip;
        clip.addRoundedRect(image.rect, r, r);
        painter.save();
        painter.setClipPath(clip);
        if (image.thumbnail) {
            // Filled and cropped to the square.
            const QSizeF scaled =
                QSizeF(image.image.size()).scaled(image.rect.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(image.rect.center() - QPointF(scaled.width() / 2, scaled.height() / 2),
                                scaled);
            painter.drawImage(target, image.image);
        } else {
            painter.drawImage(image.rect, image.image);
        }
        painter.restore();
        if (border > 0) {
            painter.setPen(QPen(image.thumbnail ? Color::phosphor() : Theme::secondaryColor(m_mode), border));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(image.rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

void MessageLayout::paintBubble(QPainter& painter, const QRectF& visible) const
{
    const qreal r = radius(m_mode);
    const qreal border = m_mode == ThemeMode::dos ? 1 : 0;
    if (!m_bubble.isEmpty() && shownIn(visible, m_bubble.top(), m_bubble.bottom())) {
        const Look look = lookFor(m_role, m_mode);
        // A bubble far taller than the view is drawn as the part of it in view, its rounded ends
        // where they show, so that its outline does not cost more as the reply grows.
        QRectF rect = m_bubble.adjusted(0.5, 0.5, -0.5, -0.5);
        bool cutAtBothEnds = false;
        // Each band draws its own cut, which the raster engine reads row by row, those outside
        // the band too.
        if (!visible.isNull())
            rect = cutAroundView(rect, visible, r, &cutAtBothEnds);
        QPainterPath bubble;
        bubble.addRoundedRect(rect, r, r);
        painter.fillPath(bubble, look.fill);
        if (border > 0) {
            painter.setPen(QPen(look.border, border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            // Of a square outline cut beyond the part in view at both ends, only its sides show.
            // Drawn one to one on the device, the two sides stroked as lines come out the same
            // pixel for pixel as the whole outline, for a fraction of its cost.
            if (cutAtBothEnds && r == 0 && painter.deviceTransform().type() <= QTransform::TxTranslate) {
                painter.drawLine(rect.topLeft(), rect.bottomLeft());
                painter.drawLine(rect.topRight(), rect.bottomRight());
            } else {
                painter.drawPath(bubble);
            }
        }
    }
}

void MessageLayout::paintCodePanel(QPainter& painter, int i, bool copied, const QRectF& visible) const
{
    const auto shown = [&visible](qreal top, qreal bottom) { return shownIn(visible, top, bottom); };
    const qreal r = radius(m_mode);
    const CodeBlock& code = m_code[i];
    // Its outline, centred on the frame's edge, reaches half a pixel outside it.
    if (!shown(code.frame.top() - 1, code.frame.bottom() + 1))
        return;
    // A panel taller than the part in view is cut as the bubble is, its cut ends out of view.
    const QRectF frame = visible.isNull() ? code.frame : cutAroundView(code.frame, visible, r);
    QPainterPath panel;
    panel.addRoundedRect(frame, r, r);
    painter.fillPath(panel, Theme::windowBackground(m_mode));
    painter.setPen(QPen(Theme::secondaryColor(m_mode), 1));
    painter.drawPath(panel);
    // The line over the action row, where it shows.
    if (shown(code.copyRect.top() - 2, code.copyRect.top() + 1))
        painter.drawLine(QPointF(code.frame.left(), code.copyRect.top() - 0.5),
                         QPointF(code.frame.right(), code.copyRect.top() - 0.5));
    // The action row draws within its rectangle: a band above it skips its icons and labels.
    if (!shown(code.copyRect.top() - 2, code.copyRect.bottom() + 2))
        return;
    const QFont label = Theme::font(m_mode, 11, true);
    painter.setFont(label);
    const auto action = [&](const QRectF& rect, const QString& symbol, const QString& text) {
        const QColor tint = accent(m_mode);
        const qreal icon = QFontMetricsF(label).height();
        const qreal textWidth = QFontMetricsF(label).horizontalAdvance(text);
        const qreal total = icon + 4 + textWidth;
        const QPointF start(rect.center().x() - total / 2, rect.top() + kActionPadding);
        Symbols::icon(symbol, tint).paint(&painter, QRect(start.toPoint(), QSize(int(icon), int(icon))));
        painter.setPen(tint);
        painter.drawText(QRectF(start.x() + icon + 4, rect.top(), textWidth + 2, rect.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    };
    action(code.copyRect, QStringLiteral("doc.on.doc"),
           copied ? QStringLiteral("COPIED") : QStringLiteral("COPY"));
    if (!code.terminalRect.isEmpty()) {
        painter.setPen(QPen(Theme::secondaryColor(m_mode), 1));
        painter.drawLine(QPointF(code.terminalRect.left(), code.terminalRect.top()),
                         QPointF(code.terminalRect.left(), code.terminalRect.bottom()));
        action(code.terminalRect, QStringLiteral("apple.terminal"), QStringLiteral("TERMINAL"));
    }
}

void MessageLayout::paintTableRule(QPainter& painter, const Table& table, const QRectF& visible) const
{
    if (!shownIn(visible, table.dividerY - 1, table.dividerY + 1))
        return;
    painter.setPen(QPen(Theme::secondaryColor(m_mode), 1));
    painter.drawLine(QPointF(table.frame.left(), table.dividerY),
                     QPointF(table.frame.right(), table.dividerY));
}

void MessageLayout::paintTexts(QPainter& painter, const std::optional<QPair<int, QPair<int, int>>>& selection,
                               const QRectF& visible, QPair<int, int> texts) const
{
    const QColor highlight =
        m_mode == ThemeMode::dos ? withAlpha(Color::phosphor(), 0.35) : withAlpha(Theme::systemBlue(), 0.35);
    for (int i = texts.first; i < texts.second; ++i) {
        const Text& text = m_texts[i];
        if (!shownIn(visible, text.origin.y(), text.origin.y() + text.height))
            continue;
        painter.setPen(text.colour);
        QVector<QTextLayout::FormatRange> selections;
        if (selection && selection->first == i) {
            const int from = std::min(selection->second.first, selection->second.second);
            const int to = std::max(selection->second.first, selection->second.second);
            QTextCharFormat marked;
            marked.setBackground(highlight);
            selections.append({from, to - from, marked});
        }
        // A long stretch (a long code block, say) draws only its lines in view.
        const QRectF clip = visible.isNull() ? QRectF() : visible.adjusted(-1, -1, 1, 1);
        if (text.layout) {
            text.layout->draw(&painter, text.origin, selections, clip);
            continue;
        }
        // A code block's runs, each with its share of the selection.
        const QPair<qsizetype, qsizetype> shown =
            visible.isNull()
                ? QPair<qsizetype, qsizetype>(0, qsizetype(text.runs.size()))
                : runsWithin(text, clip.top() - text.origin.y(), clip.bottom() - text.origin.y());
        for (qsizetype r = shown.first; r < shown.second; ++r) {
            const Text::Lines& run = text.runs[r];
            QVector<QTextLayout::FormatRange> share;
            // A selection goes on past a run's line break in the run after it, and not onto the empty
            // line after it; past the end of the last run, it goes as it came. One that starts in a
            // run before starts before this one, so that its first line is drawn selected whole.
            const int length = r + 1 < qsizetype(text.runs.size()) ? int(run.layout->text().size())
                                                                   : std::numeric_limits<int>::max() / 2;
            for (const QTextLayout::FormatRange& range : std::as_const(selections)) {
                const int from = std::clamp(range.start - run.start, -1, length);
                const int to = std::clamp(range.start + range.length - run.start, 0, length);
                if (to > std::max(from, 0))
                    share.append({from, to - from, range.format});
            }
            run.layout->draw(&painter, text.origin + QPointF(0, run.y), share, clip);
        }
    }
}

MessageLayout::Hit MessageLayout::hit(const QPointF& point) const
{
    Hit result;
    for (int i = 0; i < m_code.size(); ++i) {
        if (m_code[i].copyRect.contains(point))
            return {HitKind::copy, {}, i};
        if (!m_code[i].terminalRect.isEmpty() && m_code[i].terminalRect.contains(point))
            return {HitKind::terminal, {}, i};
    }
    for (int i = 0; i < int(m_texts.size()); ++i) {
        const Text& text = m_texts[i];
        const QPointF local = point - text.origin;
        if (local.y() < 0 || local.y() > text.height)
            continue;
        // A code block's lines are looked for in the run that holds the point (or the one above it,
        // on the foot they share).
        const Text::Lines* run = nullptr;
        if (!text.layout) {
            const QPair<qsizetype, qsizetype> near = runsWithin(text, local.y(), local.y());
            if (near.first >= near.second)
                continue;
            run = &text.runs[near.first];
        }
        const QTextLayout& laidOut = run ? *run->layout : *text.layout;
        const qreal lineTop = run ? run->y : 0;
        for (int l = 0; l < laidOut.lineCount(); ++l) {
            const QTextLine line = laidOut.lineAt(l);
            if (local.y() < lineTop + line.y() || local.y() > lineTop + line.y() + line.height())
                continue;
            const int position = (run ? run->start : 0) + line.xToCursor(local.x());
            const bool onGlyphs = local.x() >= 0 && local.x() <= line.naturalTextWidth();
            if (onGlyphs) {
                for (const auto& link : text.links) {
                    if (position >= link.first.first && position < link.first.second)
                        return {HitKind::link, link.second};
                }
            }
            return {HitKind::text, {}, -1, i, position};
        }
    }
    return result;
}

QString MessageLayout::textBetween(int text, int from, int to) const
{
    if (text < 0 || text >= int(m_texts.size()))
        return QString();
    return m_texts[text].plain.mid(std::min(from, to), std::abs(to - from));
}
