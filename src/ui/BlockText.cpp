#include "ui/BlockText.h"

#include "ui/Theme.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QPainter>
#include <QStringBuilder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

QRectF box(qreal left, qreal top, qreal right, qreal bottom)
{
    return {left, top, right - left, bottom - top};
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QSize ceiled(const QSizeF& size)
{
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

// Box blurs of radius r over lines of values: each value becomes the sum of the 2r + 1 values around
// it (zero beyond the ends) divided by 2r + 1, rounded down. The quotients are looked up, the sums
// slide along the line, and a line is read from a copy with r zeros on each side, so the loops
// neither divide nor test where the window ends.
class BoxBlur
{
public:
    explicit BoxBlur(int r) : m_r(r), m_window(2 * r + 1), m_quotient(size_t(255 * m_window + 1))
    {
        for (size_t sum = 0; sum < m_quotient.size(); ++sum)
            m_quotient[sum] = uchar(int(sum) / m_window);
    }

    // Each of height rows of width values, in place.
    void rows(uchar* values, int width, int height)
    {
        m_padded.assign(size_t(width + 2 * m_r + 1), 0);
        uchar* const padded = m_padded.data();
        for (int y = 0; y < height; ++y) {
            uchar* const line = values + qsizetype(y) * width;
            std::copy(line, line + width, padded + m_r);
            int sum = 0;
            for (int i = 0; i < m_window; ++i)
                sum += padded[i];
            for (int x = 0; x < width; ++x) {
                line[x] = m_quotient[size_t(sum)];
                sum += padded[x + m_window] - padded[x];
            }
        }
    }

    // Each of width columns of height values, a row at a time so that every step reads and writes
    // neighbouring bytes; from in to out.
    void columns(const uchar* in, uchar* out, int width, int height)
    {
        m_sums.assign(size_t(width), 0);
        int* const sums = m_sums.data();
        for (int y = 0; y <= m_r && y < height; ++y) {
            const uchar* const row = in + qsizetype(y) * width;
            for (int x = 0; x < width; ++x)
                sums[x] += row[x];
        }
        for (int y = 0; y < height; ++y) {
            uchar* const target = out + qsizetype(y) * width;
            for (int x = 0; x < width; ++x)
                target[x] = m_quotient[size_t(sums[x])];
            if (const int leaving = y - m_r; leaving >= 0) {
                const uchar* const row = in + qsizetype(leaving) * width;
                for (int x = 0; x < width; ++x)
                    sums[x] -= row[x];
            }
            if (const int entering = y + m_r + 1; entering < height) {
                const uchar* const row = in + qsizetype(entering) * width;
                for (int x = 0; x < width; ++x)
                    sums[x] += row[x];
            }
        }
    }

private:
    int m_r;
    int m_window;
    std::vector<uchar> m_quotient;
    std::vector<uchar> m_padded;
    std::vector<int> m_sums;
};

// Three box passes each way come close to a gaussian, at a cost that does not grow with r.
void blurAlpha(QList<uchar>& alpha, int width, int height, int r)
{
    if (r <= 0 || width <= 0 || height <= 0)
        return;
    BoxBlur blur(r);
    QList<uchar> scratch(alpha.size());
    for (int pass = 0; pass < 3; ++pass) {
        blur.rows(alpha.data(), width, height);
        blur.columns(alpha.constData(), scratch.data(), width, height);
        std::swap(alpha, scratch);
    }
}

// Draws the shared glow pixmap under the title, then the title itself straight onto the target:
// nothing is blurred or rendered off screen while painting.
class GlowEffect : public QGraphicsEffect
{
public:
    explicit GlowEffect(BlockText* title) : QGraphicsEffect(title), m_title(title) {}

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const int m = BlockText::glowMargin();
        return rect.adjusted(-m, -m, m, m);
    }

protected:
    void draw(QPainter* painter) override
    {
        if (!m_title->text().isEmpty()) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap glow = BlockText::glow(m_title->text(), m_title->titleSize(), ratio);
            const int m = BlockText::glowMargin();
            painter->drawPixmap(m_title->contentsRect().topLeft() - QPoint(m, m), glow);
        }
        drawSource(painter);
    }

private:
    BlockText* m_title;
};

} // namespace

// --- BlockLetter ---------------------------------------------------------------------------------

BlockLetter::BlockLetter(Letter letter, qreal height, QWidget* parent)
    : QWidget(parent), m_letter(letter), m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] { update(); });
}

QString BlockLetter::glyphLetter(Letter letter)
{
    switch (letter) {
    case Letter::flag:
        return QStringLiteral("F");
    case Letter::peak:
        return QStringLiteral("A");
    case Letter::rungs:
        return QStringLiteral("E");
    }
    return {};
}

std::optional<BlockLetter::Letter> BlockLetter::glyphFor(QStringView character)
{
    for (Letter letter : {Letter::flag, Letter::rungs, Letter::peak}) {
        if (character == glyphLetter(letter))
            return letter;
    }
    return std::nullopt;
}

qreal BlockLetter::designWidth(Letter letter)
{
    switch (letter) {
    case Letter::flag:
        return 290;
    case Letter::peak:
        return 400;
    case Letter::rungs:
        return 300;
    }
    return 0;
}

QPainterPath BlockLetter::mainShape(Letter letter)
{
    const qreal w = designWidth(letter);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (letter) {
    case Letter::flag:
        path.addRect(box(0, 0, kStroke, kBox)); // stem
        path.addRect(box(0, 0, w, kStroke));    // top bar
        break;
    case Letter::peak:
        path = polygon({{0, kBox}, {w / 2, 0}, {w, kBox}});
        break;
    case Letter::rungs:
        path.addRect(box(0, 0, w, kStroke));
        path.addRect(box(0, kBox - kStroke, w, kBox));
        break;
    }
    return path;
}

QPainterPath BlockLetter::erasedShape(Letter letter)
{
    if (letter != Letter::peak)
        return {};
    // The counter's base corners lie 112 in from each end; its apex is where sides parallel to
    // the outer ones meet: y = 400 - (h - 112) * 400 / h with h the half width.
    const qreal w = designWidth(letter);
    const qreal h = w / 2;
    const qreal inset = 112;
    const qreal apexY = kBox - (h - inset) * kBox / h;
    return polygon({{inset, kBox}, {h, apexY}, {w - inset, kBox}});
}

QPainterPath BlockLetter::accentShape(Letter letter)
{
    const qreal w = designWidth(letter);
    QPainterPath path;
    switch (letter) {
    case Letter::flag:
        path.addRect(box(0, kBandTop, w - 70, kBandBottom));
        break;
    case Letter::peak: {
        // Where the outer sides cross the band's top and bottom edges.
        const qreal h = w / 2;
        const qreal top = h * (kBox - kBandTop) / kBox;
        const qreal bottom = h * (kBox - kBandBottom) / kBox;
        path =
            polygon({{top, kBandTop}, {w - top, kBandTop}, {w - bottom, kBandBottom}, {bottom, kBandBottom}});
        break;
    }
    case Letter::rungs:
        path.addRect(box(0, kBandTop, 0.7 * w, kBandBottom));
        break;
    }
    return path;
}

void BlockLetter::paint(QPainter& painter, Letter letter, const QPointF& topLeft, qreal height,
                        const QColor& mainColour)
{
    if (height <= 0)
        return;
    const qreal u = height / kBox;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    painter.scale(u, u);
    // Cutting the counter out of the shape clears exactly what the glyph would otherwise cover,
    // and leaves whatever lies beneath the glyph untouched.
    QPainterPath main = mainShape(letter);
    const QPainterPath erased = erasedShape(letter);
    if (!erased.isEmpty())
        main = main.subtracted(erased);
    painter.fillPath(main, mainColour);
    painter.fillPath(accentShape(letter), Color::warningOrange());
    painter.restore();
}

QSize BlockLetter::sizeHint() const
{
    return ceiled({m_height / kBox * designWidth(m_letter), m_height});
}

void BlockLetter::paintEvent(QPaintEvent*)
{
    const QSizeF glyph(m_height / kBox * designWidth(m_letter), m_height);
    const QPointF topLeft((width() - glyph.width()) / 2, (height() - glyph.height()) / 2);
    const QColor mainColour = Theme::isPro() ? palette().color(QPalette::WindowText) : Color::phosphor();
    QPainter painter(this);
    paint(painter, m_letter, topLeft, m_height, mainColour);
}

// --- BlockText -----------------------------------------------------------------------------------

bool BlockText::Piece::operator==(const Piece& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::text:
        return text == other.text;
    case Kind::glyph:
        return letter == other.letter;
    case Kind::gap:
        return true;
    }
    return false;
}

BlockText::BlockText(const QString& text, qreal size, QWidget* parent)
    : QWidget(parent), m_text(text), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as one element: the title as the caller wrote it, not upper-cased.
    setAccessibleName(m_text);
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] { applyTheme(); });
    applyTheme();
}

void BlockText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_layout.reset();
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

BlockText* BlockText::sectionHeading(const QString& text, QWidget* parent)
{
    auto* heading = new BlockText(text, 12, parent);
    heading->setContentsMargins(0, 0, 0, 2);
    return heading;
}

QList<BlockText::Piece> BlockText::pieces(const QString& text)
{
    const QString upper = text.toUpper();
    QList<Piece> out;
    QString run;
    const auto flush = [&out, &run] {
        if (!run.isEmpty())
            out.append(Piece::makeText(run));
        run.clear();
    };

    // Character by character as a reader sees them: a letter with a combining accent is one
    // character, and not the plain letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upper);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(upper).mid(start, end - start);
        start = end;
        if (const auto letter = BlockLetter::glyphFor(character)) {
            flush();
            out.append(Piece::makeGlyph(*letter));
        } else if (character == u" ") {
            flush();
            out.append(Piece::makeGap());
        } else {
            run += character;
        }
    }
    flush();
    return out;
}

qreal BlockText::glyphHeight(qreal size)
{
    return QFontMetricsF(Theme::systemFont(size, QFont::DemiBold)).capHeight();
}

QFont BlockText::pieceFont(qreal size, const QString& run)
{
    QFont font = Theme::systemFont(size, run == u"G" ? QFont::Medium : QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing(size));
    return font;
}

BlockText::Layout BlockText::layout(const QString& text, qreal size)
{
    const qreal s = spacing(size);
    const qreal capHeight = glyphHeight(size);
    const QList<Piece> all = pieces(text);

    struct Measure
    {
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };
    QList<Measure> measures;
    measures.reserve(all.size());
    qreal above = 0;
    qreal below = 0;
    for (const Piece& piece : all) {
        Measure m;
        switch (piece.kind) {
        case Piece::Kind::text: {
            const QFontMetricsF metrics(pieceFont(size, piece.text));
            m = {metrics.horizontalAdvance(piece.text), metrics.ascent(), metrics.descent()};
            break;
        }
        case Piece::Kind::glyph:
            m = {capHeight / BlockLetter::kBox * BlockLetter::designWidth(piece.letter), capHeight, 0};
            break;
        case Piece::Kind::gap:
            m = {gapWidth(size), 0, 0};
            break;
        }
        above = std::max(above, m.ascent);
        below = std::max(below, m.descent);
        measures.append(m);
    }

    // One row on a shared baseline, s between neighbours; a glyph keeps a margin of s after it.
    Layout result;
    result.baseline = above;
    qreal x = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0)
            x += s;
        const Measure& m = measures[i];
        result.cells.append({all[i], QRectF(x, above - m.ascent, m.width, m.ascent + m.descent)});
        x += m.width;
        if (all[i].kind == Piece::Kind::glyph)
            x += s;
    }
    result.size = QSizeF(x, all.isEmpty() ? 0 : above + below);
    return result;
}

void BlockText::paint(QPainter& painter, const QPointF& topLeft, const QString& text, qreal size,
                      const QColor& colour)
{
    paint(painter, topLeft, layout(text, size), size, colour);
}

void BlockText::paint(QPainter& painter, const QPointF& topLeft, const Layout& row, qreal size,
                      const QColor& colour)
{
    painter.save();
    painter.setPen(colour);
    for (const Cell& cell : row.cells) {
        const QPointF origin = topLeft + cell.frame.topLeft();
        switch (cell.piece.kind) {
        case Piece::Kind::text:
            painter.setFont(pieceFont(size, cell.piece.text));
            painter.drawText(QPointF(origin.x(), topLeft.y() + row.baseline), cell.piece.text);
            break;
        case Piece::Kind::glyph:
            BlockLetter::paint(painter, cell.piece.letter, origin, cell.frame.height(), colour);
            break;
        case Piece::Kind::gap:
            break;
        }
    }
    painter.restore();
}

int BlockText::glowMargin()
{
    // Room for the blur to fade out completely.
    return int(std::ceil(2 * kGlowRadius));
}

QPixmap BlockText::glow(const QString& text, qreal size, qreal devicePixelRatio)
{
    const QColor colour = Color::phosphor();
    const QString key = text % u'\x1f' % QString::number(size) % u'\x1f' % QString::number(devicePixelRatio) %
                        u'\x1f' % colour.name(QColor::HexArgb);
    // Kept for the whole process, never torn down after the application object is gone.
    static auto* const cache = new QCache<QString, QPixmap>(64);
    if (const QPixmap* known = cache->object(key))
        return *known;

    const Layout row = layout(text, size);
    const int margin = glowMargin();
    const QSize logical = ceiled(row.size) + QSize(2 * margin, 2 * margin);
    const QSize pixels = ceiled(QSizeF(logical) * devicePixelRatio);
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(devicePixelRatio);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The glyphs' bands glow too: the whole row is one shape here.
        paint(painter, QPointF(margin, margin), row, size, Qt::white);
    }

    const int w = pixels.width();
    const int h = pixels.height();
    QList<uchar> alpha(qsizetype(w) * h);
    uchar* const coverage = alpha.data();
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        uchar* const row = coverage + qsizetype(y) * w;
        for (int x = 0; x < w; ++x)
            row[x] = uchar(qAlpha(line[x]));
    }
    blurAlpha(alpha, w, h, int(std::lround(kGlowRadius / 2 * devicePixelRatio)));

    // A pixel's colour depends on its coverage alone: each of the 256 is worked out once, not once
    // for every pixel of the glow.
    const double strength = kGlowOpacity * colour.alphaF();
    const int red = colour.red();
    const int green = colour.green();
    const int blue = colour.blue();
    std::array<QRgb, 256> tint{};
    for (int value = 0; value < 256; ++value) {
        const double a = value / 255.0 * strength;
        tint[size_t(value)] =
            qRgba(int(red * a + 0.5), int(green * a + 0.5), int(blue * a + 0.5), int(255 * a + 0.5));
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    const uchar* const blurred = alpha.constData();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* const row = blurred + qsizetype(y) * w;
        for (int x = 0; x < w; ++x)
            line[x] = tint[row[x]];
    }
    auto* made = new QPixmap(QPixmap::fromImage(std::move(out)));
    const QPixmap result = *made;
    cache->insert(key, made);
    return result;
}

const BlockText::Layout& BlockText::cachedLayout() const
{
    if (!m_layout)
        m_layout = layout(m_text, m_size);
    return *m_layout;
}

QSize BlockText::sizeHint() const
{
    const QSize row = ceiled(cachedLayout().size);
    const QMargins margins = contentsMargins();
    return row.grownBy(margins);
}

QSize BlockText::minimumSizeHint() const
{
    return sizeHint();
}

void BlockText::setColour(const std::optional<QColor>& colour)
{
    m_colour = colour;
    applyTheme();
}

void BlockText::paintEvent(QPaintEvent*)
{
    const QColor colour =
        m_colour ? *m_colour : (Theme::isPro() ? palette().color(QPalette::WindowText) : Color::phosphor());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, contentsRect().topLeft(), cachedLayout(), m_size, colour);
}

void BlockText::applyTheme()
{
    // The glow lies under the whole row, glyphs included, and may spill past the widget's edges.
    if (Theme::isPro() || m_colour) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        setGraphicsEffect(new GlowEffect(this));
    }
    update();
}

// --- BlockTitle ----------------------------------------------------------------------------------

namespace {
const char* const kBlockTitleProperty = "blockTitle";
}

void BlockTitle::apply(QWidget* screen, const QString& text)
{
    screen->setWindowTitle(text);
    screen->setProperty(kBlockTitleProperty, text);
}

std::optional<QString> BlockTitle::of(const QWidget* screen)
{
    const QVariant title = screen ? screen->property(kBlockTitleProperty) : QVariant();
    if (!title.isValid())
        return std::nullopt;
    return title.toString();
}

BlockText* BlockTitle::principalItem(const QWidget* screen, QWidget* parent)
{
    const std::optional<QString> title = of(screen);
    return title ? new BlockText(*title, kSize, parent) : nullptr;
}
