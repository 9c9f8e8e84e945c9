#pragma once

#include "core/StreamMessage.h"
#include "core/ThemeMode.h"
#include "session/ReplyBlocks.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// One message drawn as a bubble, laid out once for a width and a look and then painted and hit as
// often as the transcript needs: its images, then its text (an agent's reply rendered from its
// Markdown subset: prose, headings, lists, quotes, rules, tables and code blocks with their copy
// and terminal buttons). Bare web addresses are links everywhere.
class MessageLayout
{
public:
    // A stretch of text laid out in one go, with its formats and the links among them.
    struct Text
    {
        // A run of a code block's lines laid out on its own: where it starts in the plain text (it
        // ends with the line break before the next run) and where it stands down from the text's
        // origin.
        struct Lines
        {
            std::unique_ptr<QTextLayout> layout;
            int start = 0;
            qreal y = 0;
            qreal height = 0;
        };
        // Null for a code block's text, which is laid out as runs of its lines instead: a growing
        // block keeps the runs before its last changed line rather than laying out all of it again.
        std::unique_ptr<QTextLayout> layout;
        std::vector<Lines> runs;
        QString plain;
        QList<QPair<QPair<int, int>, QUrl>> links; // [from, to) → address
        QColor colour;
        QPointF origin;
        qreal height = 0;
    };
    struct CodeBlock
    {
        QString code;
        QRectF frame;        // the whole block
        QRectF copyRect;     // "COPY"
        QRectF terminalRect; // "TERMINAL", empty without targets
        int textIndex = -1;  // its text among texts()
    };
    struct Table
    {
        QRectF frame;
        qreal dividerY = 0;
    };
    struct Image
    {
        QImage image;
        QRectF rect;
        bool thumbnail = false;
    };

    enum class HitKind
    {
        none,
        link,
        copy,
        terminal,
        text,
    };
    struct Hit
    {
        HitKind kind = HitKind::none;
        QUrl link;
        int code = -1; // copy, terminal
        int text = -1; // text: the stretch and the position in it
        int position = 0;
    };

    static constexpr qreal kPadding = 10;
    static constexpr qreal kThumbnail = 88;
    static constexpr qreal kAgentImageWidth = 300;

    // Lays out message (role, images) with its display text for a row of width; terminals is the
    // number of shells its code blocks can go to (0: copy only). An agent's reply is laid out from
    // blocks, its text's blocks when given (else read from the text). When reuse is the layout of
    // the same row a snapshot earlier (same look, width and images), the pieces of the blocks that
    // stayed are taken from it rather than laid out again; reuse is left empty.
    MessageLayout(const StreamMessage& message, const QString& displayText, ThemeMode mode, qreal width,
                  int terminals, const ReplyBlockList* blocks = nullptr, MessageLayout* reuse = nullptr);

    // Lays the same reply out again for a later snapshot of its text (its blocks), in place: the
    // pieces of the blocks that stayed are kept, the rest is laid out anew. False, and nothing
    // changed, when the layout cannot be brought there so (another look, width, shells or pictures,
    // or a text that draws nothing): the caller makes a new one. knownSame, when the caller knows
    // it, is how many blocks at the start are those the layout was last made of: a long reply's
    // blocks are then not compared one by one on every snapshot.
    bool update(const StreamMessage& message, const QString& displayText, ThemeMode mode, qreal width,
                int terminals, const ReplyBlockList& blocks, qsizetype knownSame = 0);

    qreal height() const { return m_height; }
    // Where, down from its top, the last update may have drawn differently from before: above it
    // the layout draws as it did. 0 after anything but an update that kept the bubble's place and
    // width.
    qreal changedFrom() const { return m_changedFrom; }
    // Nothing at all: a blank agent message without images.
    bool isEmpty() const { return m_empty; }
    // visible, when given, is the part of the layout that can be seen (relative to its top left):
    // what lies wholly outside it is not drawn, so a long reply costs what its visible part costs.
    void paint(QPainter& painter, const QPointF& topLeft,
               const std::optional<QPair<int, QPair<int, int>>>& selection, const QList<int>& copiedBlocks,
               const QRectF& visible = QRectF()) const;
    // What lies under a point, relative to the layout's top left.
    Hit hit(const QPointF& point) const;
    const QList<CodeBlock>& codeBlocks() const { return m_code; }
    int textCount() const { return int(m_texts.size()); }
    // The plain text of a stretch between two positions.
    QString textBetween(int text, int from, int to) const;
    QRectF bubbleRect() const { return m_bubble; }
    // The whole pixels the bubble's fill covers in an opaque colour, relative to the layout's top
    // left: whatever lies under them does not show. Empty when there are none.
    QRect coveredRect() const;
    // Roughly what the layout holds in memory, in bytes: its texts laid out and its pictures.
    qint64 cost() const;

private:
    // paint of the part of the layout in visible, drawn at once: its shapes (pictures, bubble, code
    // panels, table lines) if asked, and of its texts those in [texts.first, texts.second).
    void paintPart(QPainter& painter, const QPointF& topLeft,
                   const std::optional<QPair<int, QPair<int, int>>>& selection,
                   const QList<int>& copiedBlocks, const QRectF& visible, QPair<int, int> texts,
                   bool shapes) const;
    // The painters of the parts of a layout, each of what of it lies in visible (all when null): its
    // pictures, its bubble, a code block's panel and action row, a table's rule under its first row,
    // and the texts in [texts.first, texts.second) with the selection.
    void paintImages(QPainter& painter, const QRectF& visible) const;
    void paintBubble(QPainter& painter, const QRectF& visible) const;
    void paintCodePanel(QPainter& painter, int code, bool copied, const QRectF& visible) const;
    void paintTableRule(QPainter& painter, const Table& table, const QRectF& visible) const;
    void paintTexts(QPainter& painter, const std::optional<QPair<int, QPair<int, int>>>& selection,
                    const QRectF& visible, QPair<int, int> texts) const;
    // The texts, code blocks and tables (ranges of their indexes) that may draw between two heights.
    struct Within
    {
        QPair<qsizetype, qsizetype> texts;
        QPair<qsizetype, qsizetype> code;
        QPair<qsizetype, qsizetype> tables;
    };
    Within within(qreal top, qreal bottom) const;
    void layOutText(Text& text, qreal width);
    qreal addText(const QString& plain, const QList<QTextLayout::FormatRange>& formats, const QFont& font,
                  const QColor& colour, qreal x, qreal y, qreal width, bool wrapAnywhere = false);
    void placeBubble(qreal top, qreal column, qreal columnLeft, bool user, qreal bottom, qreal right);
    // Where, down from the layout's top, a text laid out anew first draws differently from the
    // text it replaced at the same place: the foot of the lines the two have alike.
    static qreal keptLinesBottom(const Text& before, const Text& after);
    // Lays the blocks out from y down; gives where the blocks laid out anew (not kept from reuse) start.
    qreal buildReply(const ReplyBlockList& blocks, qreal x, qreal y, qreal width, qreal& bottom,
                     qreal& right, MessageLayout* reuse, qsizetype knownSame = 0);

    // The builders of a reply's blocks that are not prose: each lays its block out from top down and
    // gives where it ends; right grows to the width it drew.
    // before, when given, is the text the same block had in the layout before: its runs of lines
    // that the block's new code leaves as they were are kept.
    qreal layOutCode(const ReplyBlock& block, qreal x, qreal top, qreal width, qreal& right,
                     std::optional<Text> before = std::nullopt);
    qreal addCode(const QString& code, const QFont& font, const QColor& colour, qreal x, qreal y, qreal width,
                  std::optional<Text> before);
    // The runs of a code block's text that may draw between two heights, down from its origin.
    static QPair<qsizetype, qsizetype> runsWithin(const Text& text, qreal top, qreal bottom);
    qreal layOutTable(const ReplyBlock& block, qreal x, qreal top, qreal width, qreal& right);

    // What one block of a reply became: its texts, code blocks and tables among the layout's, in
    // order, and where it ends.
    struct Piece
    {
        qsizetype texts = 0; // one past its last text, and so on
        qsizetype code = 0;
        qsizetype tables = 0;
        qreal bottom = 0;
        // The widest of it and all the pieces before it.
        qreal widest = 0;
        // A run of prose blocks is one text cut at the blocks: whether the run has text so far,
        // and whether anything at all was drawn so far.
        bool runHasText = false;
        bool drawn = false;
    };

    // The formats of a reply's prose that every snapshot lays blocks out in, made once for the
    // layout's look: a format made from a font is dear to make, and to find among a text's formats.
    struct ProseFormats
    {
        QFont body;
        QTextCharFormat base;
        QTextCharFormat bullet;
        QTextCharFormat number;
    };
    const ProseFormats& proseFormats();

    ThemeMode m_mode;
    MessageRole m_role = MessageRole::system;
    int m_terminals = 0;
    bool m_empty = false;
    qreal m_height = 0;
    QRectF m_bubble;
    QList<Image> m_images;
    // Kept, like the reply's blocks, in pieces that never move: a long reply has tens of thousands.
    std::deque<Text> m_texts;
    QList<CodeBlock> m_code;
    QList<Table> m_tables;
    // An agent's reply: the blocks it was made of, what each became, and the pictures above them.
    ReplyBlockList m_blocks;
    PiecedList<Piece> m_pieces;
    // The texts, code blocks and tables taken from an earlier layout, already in place.
    Piece m_placed;
    QList<QByteArray> m_imageBytes;
    qreal m_width = 0;
    qreal m_textTop = 0;
    qreal m_changedFrom = 0;
    // While laid out again in place: the text the first prose block laid out anew had before.
    std::optional<Text> m_displaced;
    qsizetype m_displacedPiece = 0;
    // While laid out again: the text of the code block first laid out anew, as it was, and its block.
    std::optional<Text> m_displacedCode;
    qsizetype m_displacedCodeBlock = -1;
    // Down to where that block's runs of lines were kept (0: none were).
    qreal m_codeKeptBottom = 0;
    std::optional<ProseFormats> m_prose;
};
