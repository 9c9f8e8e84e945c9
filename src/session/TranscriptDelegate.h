#pragma once

#include "core/StreamMessage.h"
#include "session/MessageLayout.h"
#include "session/StreamedReply.h"

#include <QCache>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>
#include <QUuid>

#include <memory>
#include <optional>

class SessionDetailModel;
class TranscriptModel;

// Draws a row of the transcript: a message's bubble, or the typing row. It keeps the rows' layouts
// within a budget and the heights of every row it measured. The newest reply, while it streams, is
// laid out once and each of its frames brings that layout up to date in place; the layout is kept
// with the reply (StreamedReply), which holds everything else of it.
class TranscriptDelegate : public QStyledItemDelegate
{
public:
    TranscriptDelegate(TranscriptModel& model, SessionDetailModel& screen, QObject* parent);

    // Space between rows, and around the feed.
    static constexpr int kRowSpacing = 10;
    static constexpr int kFeedPadding = 16;

    // What a row's bubble depends on: the message as the transcript compares it (its text told apart
    // by its storage), the width and the look, and how many shells code can go to.
    struct LayoutKey
    {
        QUuid id;
        quint64 text = 0;
        int images = 0;
        int width = 0;
        int theme = 0;
        int terminals = 0;

        bool operator==(const LayoutKey&) const = default;
        friend size_t qHash(const LayoutKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.id, key.text, key.images, key.width, key.theme, key.terminals);
        }
    };

    int width = 0;
    // The selection: row, stretch of text, and its two ends.
    struct Selection
    {
        int row = -1;
        int text = -1;
        int anchor = 0;
        int cursor = 0;
    };
    std::optional<Selection> selection;
    // Code blocks copied within the last 1.5 s, by row.
    QHash<QString, QList<int>> copied;
    // What of the view the paint under way draws, in the view's coordinates.
    QRect paintArea;

    // Where, down from its top, the newest reply streaming in the row draws differently since the
    // last time this was asked; nothing for a row that is not that reply.
    std::optional<qreal> takeStreamChange(int row) const;

    // What a row's bubble depends on: the message as the transcript compares it, the width and the
    // look, and whether code can go to a shell.
    LayoutKey keyOf(const StreamMessage& message) const;

    // Which text of a message a layout is for: a number that changes with the text's storage, so
    // that a row is not hashed over its whole length on every measure.
    quint64 textHash(const StreamMessage& message) const;

    const MessageLayout* layout(int row) const;

    qreal guess(const StreamMessage& message) const;

    // A row whose height was guessed is laid out for real. The view lays every row out again when it
    // hears of one, so it hears once for all the rows laid out in one turn of the event loop, not
    // once for each: a long chat opening lays out a screen or two of rows in a turn.
    void guessReplaced(const LayoutKey& key) const;

    // Another reply streams, or the row of the one that streamed last reads otherwise: its one
    // layout joins the others, or, larger than their whole budget, is the one kept outside it.
    void keepStreamed() const;

    // A row's height, or -1 for a message that draws nothing. In a long chat a row that was never
    // laid out is guessed from its text's length; the rows near the view are laid out for real
    // (layOutNearView), and the view hears of each whose guess was wrong.
    qreal height(int row) const;

    bool isLaidOut(int row) const;

    // A chat longer than this is measured by guesses away from the view. Well under the 200
    // messages a history file keeps: a chat opened from its file lays out about as many rows as a
    // short one, those near the view, and not every row it holds.
    static constexpr int kMeasureAll = 50;
    qreal rowWidth() const { return std::max(120, width - 2 * kFeedPadding); }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static qreal typingHeight();

    // Three dots, the lit one raised, walking every 0.3 s while they move (all dim otherwise), and
    // the label.
    static void paintTyping(QPainter& painter, const QPointF& origin, const QString& text, bool moving);

    void clearLayouts();

private:
    // Layouts are kept within this many kilobytes; those of rows far from the view go first. The
    // reply streaming in is counted apart and never given up for the budget: it is the row the
    // user watches, and each frame builds on its layout a frame earlier.
    static constexpr qint64 kLayoutBudgetKb = 24 * 1024;
    static qint64 costKb(const MessageLayout& layout) { return std::max<qint64>(1, layout.cost() / 1024); }
    struct TextHash
    {
        const QChar* data = nullptr;
        qsizetype size = 0;
        quint64 hash = 0;
    };

    TranscriptModel& m_model;
    SessionDetailModel& m_screen;
    mutable QCache<LayoutKey, MessageLayout> m_layouts;
    mutable QHash<LayoutKey, qreal> m_heights;
    mutable QHash<QUuid, TextHash> m_hashes;
    mutable quint64 m_textVersions = 0;
    // The rows measured by a guess, and their guesses.
    mutable QHash<LayoutKey, qreal> m_guessed;
    // The view is to hear that rows laid out for real differ from their guesses.
    mutable bool m_guessesReplaced = false;
    // The average character width and line spacing that guesses are made with.
    mutable std::optional<QPair<qreal, qreal>> m_guessMetrics;
    // The layout of the reply streaming in, as the reply keeps it from frame to frame.
    struct StreamLayout : StreamedReply::Layout
    {
        std::unique_ptr<MessageLayout> layout;
        LayoutKey key;
        int row = -1;
        // The frame it was last brought up to.
        quint64 frame = 0;
        // Where it draws differently since takeStreamChange last looked.
        qreal changed = 0;
    };
    StreamedReply& reply() const;
    // The reply's layout, made empty when it has none.
    StreamLayout& streamed() const;
    // A layout larger than the whole budget, the one kept outside it, and the row it is for.
    mutable std::unique_ptr<MessageLayout> m_oversized;
    mutable LayoutKey m_oversizedKey;
};
