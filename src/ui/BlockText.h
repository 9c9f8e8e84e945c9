#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// One drawn capital of block lettering: thick strokes in a box 400 units high, with a middle band
// (y 158 to 242) in warning orange. Vector shapes, so they stay sharp at every size.
class BlockLetter : public QWidget
{
    Q_OBJECT
public:
    // flag stands for F, peak for A, rungs for E.
    enum class Letter
    {
        flag,
        peak,
        rungs,
    };

    static constexpr qreal kBox = 400;     // design units from top to bottom
    static constexpr qreal kStroke = 84;   // thickness of every bar
    static constexpr qreal kBandTop = 158; // (400 - 84) / 2
    static constexpr qreal kBandBottom = 242;

    BlockLetter(Letter letter, qreal height, QWidget* parent = nullptr);

    Letter letter() const { return m_letter; }
    qreal glyphHeight() const { return m_height; }

    // The capital a glyph stands for, and the glyph standing for a one-character text, if any.
    static QString glyphLetter(Letter letter);
    static std::optional<Letter> glyphFor(QStringView character);
    static qreal designWidth(Letter letter);
    // The shapes in design units, x to the right from the left edge, y down from the top edge.
    static QPainterPath mainShape(Letter letter);
    static QPainterPath erasedShape(Letter letter); // empty except for peak's counter
    static QPainterPath accentShape(Letter letter);

    // Paints the glyph with its top-left corner at topLeft, height points tall: the main shape with
    // its counter cleared, then the band in warning orange on top (so the band covers the tip of
    // the counter). Paints nothing beneath the counter, whatever lies under the glyph.
    static void paint(QPainter& painter, Letter letter, const QPointF& topLeft, qreal height,
                      const QColor& mainColour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Letter m_letter;
    qreal m_height;
};

// A title in block lettering: the text upper-cased, in the semibold desktop sans font with wide
// tracking, where each F, A and E is drawn as a BlockLetter standing on the baseline exactly as tall
// as a capital. Green with a phosphor glow in the dos look, the foreground colour in pro. Redraws at
// once when the theme changes.
class BlockText : public QWidget
{
    Q_OBJECT
public:
    // One piece of the laid-out row. Equal by case and payload; all gaps are equal.
    struct Piece
    {
        enum class Kind
        {
            text,
            glyph,
            gap,
        };
        Kind kind = Kind::gap;
        QString text;                                           // the run, for text pieces
        BlockLetter::Letter letter = BlockLetter::Letter::flag; // for glyph pieces

        static Piece makeText(const QString& run) { return {Kind::text, run, BlockLetter::Letter::flag}; }
        static Piece makeGlyph(BlockLetter::Letter l) { return {Kind::glyph, {}, l}; }
        static Piece makeGap() { return {}; }

        bool operator==(const Piece& other) const;
    };

    // Where one piece stands in the row. For text, frame spans the advance (tracking included)
    // from the ascent to the descent; for a glyph, the glyph itself (its trailing margin follows
    // it); for a gap, its width at zero height on the baseline.
    struct Cell
    {
        Piece piece;
        QRectF frame;
    };
    struct Layout
    {
        QList<Cell> cells;
        qreal baseline = 0; // from the top of the row
        QSizeF size;
    };

    BlockText(const QString& text, qreal size, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Draws the title in this colour in both looks, without the dos glow (a warning caption);
    // nothing goes back to the look's own colour.
    void setColour(const std::optional<QColor>& colour);
    // The title's font size in points (QWidget already has a size()).
    qreal titleSize() const { return m_size; }

    // A section heading of a list or form: size 12 with 2 points of space below.
    static BlockText* sectionHeading(const QString& text, QWidget* parent = nullptr);

    // The pieces of a title: upper-cased, split at glyph letters and at plain spaces (U+0020);
    // every other character, other white space included, stays in the text runs.
    static QList<Piece> pieces(const QString& text);
    static Layout layout(const QString& text, qreal size);

    // Measures, in points, for a title of a given size.
    static qreal spacing(qreal size) { return size * 2.5 / 16.0; }
    static qreal gapWidth(qreal size) { return size * 6.0 / 16.0; }
    static qreal glyphHeight(qreal size);
    // The type of a text piece; a lone "G" is set a little lighter so it matches the glyphs.
    static QFont pieceFont(qreal size, const QString& run);

    // Glow under the row in the dos look.
    static constexpr qreal kGlowRadius = 4;
    static constexpr qreal kGlowOpacity = 0.7;

    // Paints the row with its top-left corner at topLeft (no glow).
    static void paint(QPainter& painter, const QPointF& topLeft, const QString& text, qreal size,
                      const QColor& colour);
    // The same for a row laid out before.
    static void paint(QPainter& painter, const QPointF& topLeft, const Layout& row, qreal size,
                      const QColor& colour);
    // The dos look's glow of a row: the row's shape blurred by kGlowRadius in phosphor at
    // kGlowOpacity, glowMargin() wider than the row on every side. Made once per text, size and pixel
    // ratio, then shared by every title showing that text.
    static QPixmap glow(const QString& text, qreal size, qreal devicePixelRatio);
    static int glowMargin();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The laid-out row, measured once per text (the fonts do not change under a title).
    const Layout& cachedLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    QString m_text;
    qreal m_size;
    mutable std::optional<Layout> m_layout;
    std::optional<QColor> m_colour;
};

// Gives a screen shown in a navigation stack its plain title and marks it for a block-lettered
// title (size 16) as the principal item of the toolbar that hosts it.
class BlockTitle
{
public:
    BlockTitle() = delete;

    // Sets screen's window title to text (the navigation title, shown verbatim) and marks it.
    static void apply(QWidget* screen, const QString& text);
    // The block title given to screen, or nothing when it has none.
    static std::optional<QString> of(const QWidget* screen);
    // The toolbar's principal item for screen: a BlockText of its title at size 16, or nullptr.
    static BlockText* principalItem(const QWidget* screen, QWidget* parent = nullptr);

    static constexpr qreal kSize = 16;
};
