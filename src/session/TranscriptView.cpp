#include "session/TranscriptView.h"

#include "main/TerminalTarget.h"
#include "platform/BracketedPaste.h"
#include "platform/Scheduler.h"
#include "session/ChatHistorySync.h"
#include "session/ChatRef.h"
#include "session/MessageLayout.h"
#include "session/SessionDetailModel.h"
#include "session/TranscriptModel.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// What a row's bubble depends on: the message as the transcript compares it (its text told apart by
// its storage), the width and the look, and how many shells code can go to.
struct LayoutKey
{
    QUuid id;
    quint64 text = 0;
    int images = 0;
    int width = 0;
    int theme = 0;
    int terminals = 0;

    bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.id, key.text, key.images, key.width, key.theme, key.terminals);
}

// Space between rows, and around the feed.
constexpr int kRowSpacing = 10;
constexpr int kFeedPadding = 16;

// The list of rows, which lets the transcript draw a streamed frame of its newest reply itself.
class TranscriptList : public QListView
{
public:
    using QListView::QListView;

    // Takes a change of rows in while the user does nothing with the list; false leaves it to the
    // list.
    std::function<bool(const QModelIndex&, const QModelIndex&)> drawChange;
    // While set, the view is drawn again from this line (where it ends up) down after the next
    // scroll, which moves only the pixels that end up above it.
    std::optional<int> redrawnFrom;

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QWidget* port = viewport();
        if (!redrawnFrom || dx != 0 || dy >= 0 ||
            !port->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            QListView::scrollContentsBy(dx, dy);
            return;
        }
        // The list's own bookkeeping of a scroll, with no pixels moved; then those that stay.
        QListView::scrollContentsBy(0, 0);
        const int kept = std::clamp(*redrawnFrom - dy, 0, port->height());
        if (kept > 0)
            port->scroll(0, dy, QRect(0, 0, port->width(), kept));
    }

    void dataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) override
    {
        if (state() != NoState || !drawChange || !drawChange(first, last))
            QListView::dataChanged(first, last, roles);
    }
};

// The transcript's scroll bar. A reply streaming in moves its range on every frame, while the
// handle, at the foot of a groove many screens long, stays on the same pixels: it is drawn again
// only when something it draws moved or changed, not on every change of its numbers.
class TranscriptScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // While held, changes of the numbers are only noted; released, the bar is drawn again if they
    // moved anything it draws. A frame that grows the range and then follows it to the end moves
    // the handle away and back: held, the bar is not drawn for it.
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        if (std::exchange(m_changedWhileHeld, false) && !(m_drawn && *m_drawn == drawn()))
            update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderOrientationChange) {
            if (m_held) {
                m_changedWhileHeld = true;
                return;
            }
            if (m_drawn && *m_drawn == drawn())
                return;
        }
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override
    {
        m_drawn = drawn();
        // A conversation shorter than the view has nothing to scroll: an empty groove with its
        // arrows beside its few bubbles would only look broken. The bar keeps its width, so the
        // bubbles do not move when the conversation grows past the view.
        if (minimum() == maximum()) {
            QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
            return;
        }
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws the bar from, its numbers turned into the places of its parts. A style
    // that fades its bars in and out draws from the numbers themselves: it is always drawn again.
    struct Drawn
    {
        QList<QRect> parts;
        QStyle::State state;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool transient = false;

        bool operator==(const Drawn& other) const
        {
            return !transient && !other.transient && parts == other.parts && state == other.state &&
                   atMinimum == other.atMinimum && atMaximum == other.atMaximum && empty == other.empty;
        }
    };

    Drawn drawn() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        Drawn d;
        for (const QStyle::SubControl part :
             {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
              QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast,
              QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove})
            d.parts.append(style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this));
        d.state = option.state;
        d.atMinimum = option.sliderPosition == option.minimum;
        d.atMaximum = option.sliderPosition == option.maximum;
        d.empty = option.minimum == option.maximum;
        d.transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this);
        return d;
    }

    bool m_held = false;
    bool m_changedWhileHeld = false;
    std::optional<Drawn> m_drawn;
};

} // namespace

// Draws a row of the transcript: a message's bubble, or the typing row.
class TranscriptView::Delegate : public QStyledItemDelegate
{
public:
    Delegate(TranscriptModel& model, SessionDetailModel& screen, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_screen(screen)
    {
        m_layouts.setMaxCost(kLayoutBudgetKb);
    }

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
    std::optional<qreal> takeStreamChange(int row) const
    {
        layout(row);
        if (row != m_streamRow || !m_stream)
            return std::nullopt;
        const qreal from = std::exchange(m_streamChanged, std::numeric_limits<qreal>::max());
        return std::min(from, m_stream->height());
    }

    // What a row's bubble depends on: the message as the transcript compares it, the width and the
    // look, and whether code can go to a shell.
    LayoutKey keyOf(const StreamMessage& message) const
    {
        return {message.id, textHash(message),     int(message.images.size()),
                width,      int(Theme::current()), int(m_screen.terminalTargetList().size())};
    }

    // Which text of a message a layout is for: a number that changes with the text's storage, so
    // that a row is not hashed over its whole length on every measure.
    quint64 textHash(const StreamMessage& message) const
    {
        const auto found = m_hashes.constFind(message.id);
        if (found != m_hashes.constEnd() && found->data == message.text.constData() &&
            found->size == message.text.size())
            return found->hash;
        if (m_hashes.size() > 4 * std::max(64, m_model.rowCount()))
            m_hashes.clear();
        const quint64 version = ++m_textVersions;
        m_hashes.insert(message.id, {message.text.constData(), message.text.size(), version});
        return version;
    }

    const MessageLayout* layout(int row) const
    {
        const StreamMessage* message = m_model.message(row);
        if (!message)
            return nullptr;
        const LayoutKey key = keyOf(*message);
        if (key == m_streamKey && m_stream)
            return m_stream.get();
        if (key == m_oversizedKey && m_oversized)
            return m_oversized.get();
        if (MessageLayout* cached = m_layouts.object(key))
            return cached;
        // Heights are kept for every row, so that measuring a long chat again lays out nothing.
        if (m_heights.size() > 4 * std::max(64, m_model.rowCount()))
            m_heights.clear();
        const int terminals = int(m_screen.terminalTargetList().size());
        if (message->role == MessageRole::stdout && row == m_model.messageCount() - 1) {
            // The newest reply grows snapshot by snapshot: its layout a snapshot earlier lends the
            // pieces of the blocks that stayed, and only one layout of it is kept.
            std::unique_ptr<MessageLayout> before;
            if (m_streamRow == row) {
                before = std::move(m_stream);
                if (!before && m_layouts.contains(m_streamKey))
                    before.reset(m_layouts.take(m_streamKey));
                m_heights.remove(m_streamKey);
                // Each snapshot is a message of its own: the one before is gone for good, and its
                // entry would only fill the table until it is dropped whole.
                if (m_streamKey.id != key.id)
                    m_hashes.remove(m_streamKey.id);
            } else {
                keepStreamed();
            }
            m_streamRow = row;
            const QString text = m_model.displayText(row);
            const QList<ReplyBlock>& blocks = m_streamBlocks.parse(text, m_model.displayRevision(text));
            // Brought up to the new snapshot in place where it can be, else made anew from it. The
            // layout before was made of the blocks the parse before gave.
            if (before && before->update(*message, text, Theme::current(), rowWidth(), terminals, blocks,
                                         m_streamBlocks.kept())) {
                m_stream = std::move(before);
                m_streamChanged = std::min(m_streamChanged, m_stream->changedFrom());
            } else {
                m_stream = std::make_unique<MessageLayout>(*message, text, Theme::current(), rowWidth(),
                                                           terminals, &blocks, before.get());
                m_streamChanged = 0;
            }
            m_streamKey = key;
            m_heights.insert(key, m_stream->isEmpty() ? -1 : m_stream->height());
            guessReplaced(key);
            return m_stream.get();
        }
        // Another row measured leaves the streamed reply as it is: laid out again from nothing, a
        // long one would cost a frame many times over. Only the row it was, now reading otherwise,
        // lets it go.
        if (row == m_streamRow)
            keepStreamed();
        auto* made =
            new MessageLayout(*message, m_model.displayText(row), Theme::current(), rowWidth(), terminals);
        m_heights.insert(key, made->isEmpty() ? -1 : made->height());
        guessReplaced(key);
        const qint64 cost = costKb(*made);
        if (cost > kLayoutBudgetKb) {
            // Larger than the whole budget: kept as the one layout outside it until another comes.
            m_oversized.reset(made);
            m_oversizedKey = key;
            return made;
        }
        m_layouts.insert(key, made, cost);
        return made;
    }

    qreal guess(const StreamMessage& message) const
    {
        // The font's measures are read once per look, not once for each of thousands of rows.
        if (!m_guessMetrics) {
            const QFontMetricsF metrics(Theme::font(14));
            m_guessMetrics = qMakePair(metrics.averageCharWidth(), metrics.lineSpacing());
        }
        const qreal inner = std::max<qreal>(40, rowWidth() - 48 - 2 * MessageLayout::kPadding);
        const qreal perLine = std::max<qreal>(1, inner / std::max<qreal>(1, m_guessMetrics->first));
        const qreal lines = std::ceil(message.text.size() / perLine) + message.text.count(u'\n') / 2;
        qreal h = std::max<qreal>(1, lines) * m_guessMetrics->second + 2 * MessageLayout::kPadding;
        if (!message.images.isEmpty())
            h +=
                message.role == MessageRole::stdout ? 200 * message.images.size() : MessageLayout::kThumbnail;
        return h;
    }

    // A row whose height was guessed is laid out for real. The view lays every row out again when it
    // hears of one, so it hears once for all the rows laid out in one turn of the event loop, not
    // once for each: a long chat opening lays out a screen or two of rows in a turn.
    void guessReplaced(const LayoutKey& key) const
    {
        if (!m_guessed.remove(key) || std::exchange(m_guessesReplaced, true))
            return;
        auto* self = const_cast<Delegate*>(this);
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_guessesReplaced = false;
                if (self->m_model.rowCount() > 0)
                    Q_EMIT self->sizeHintChanged(self->m_model.index(0));
            },
            Qt::QueuedConnection);
    }

    // Another reply streams, or the row of the one that streamed last reads otherwise: its one
    // layout joins the others, or, larger than their whole budget, is the one kept outside it.
    void keepStreamed() const
    {
        if (!m_stream)
            return;
        const qint64 cost = costKb(*m_stream);
        if (cost <= kLayoutBudgetKb) {
            m_layouts.insert(m_streamKey, m_stream.release(), cost);
        } else {
            m_oversized = std::move(m_stream);
            m_oversizedKey = m_streamKey;
        }
        m_stream.reset();
        m_streamRow = -1;
    }

    // A row's height, or -1 for a message that draws nothing. In a long chat a row that was never
    // laid out is guessed from its text's length; the rows near the view are laid out for real
    // (layOutNearView), and the view hears of each whose guess was wrong.
    qreal height(int row) const
    {
        const StreamMessage* message = m_model.message(row);
        if (!message)
            return -1;
        const LayoutKey key = keyOf(*message);
        if (const auto found = m_heights.constFind(key); found != m_heights.constEnd())
            return *found;
        if (m_model.messageCount() > kMeasureAll) {
            m_guessed.insert(key);
            return guess(*message);
        }
        const MessageLayout* l = layout(row);
        return l->isEmpty() ? -1 : l->height();
    }

    bool isLaidOut(int row) const
    {
        const StreamMessage* message = m_model.message(row);
        return !message || m_heights.contains(keyOf(*message));
    }

    // A chat longer than this is measured by guesses away from the view.
    static constexpr int kMeasureAll = 200;
    qreal rowWidth() const { return std::max(120, width - 2 * kFeedPadding); }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (m_model.isTypingRow(index.row()))
            return QSize(width, int(std::ceil(typingHeight())) + kRowSpacing);
        const qreal h = height(index.row());
        if (h < 0)
            return QSize(width, 0);
        return QSize(width, int(std::ceil(h)) + kRowSpacing);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPointF origin(option.rect.left() + kFeedPadding, option.rect.top());
        if (m_model.isTypingRow(index.row())) {
            paintTyping(*painter, origin);
            return;
        }
        const MessageLayout* l = layout(index.row());
        if (!l)
            return;
        std::optional<QPair<int, QPair<int, int>>> marked;
        if (selection && selection->row == index.row())
            marked = qMakePair(selection->text, qMakePair(selection->anchor, selection->cursor));
        const StreamMessage* message = m_model.message(index.row());
        // What of the row the view shows: a reply taller than the view draws only that part.
        QRectF visible;
        if (const QPaintDevice* device = painter->device()) {
            visible =
                painter->transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
            // A paint of part of the view (a strip a scroll laid bare) draws only that part.
            if (paintArea.isValid()) {
                visible = visible.intersected(QRectF(paintArea));
                if (visible.isEmpty())
                    return;
            }
            visible.translate(-origin);
        }
        l->paint(*painter, origin, marked, copied.value(uuidText(message->id)), visible);
    }

    static qreal typingHeight()
    {
        return std::max<qreal>(7 + 3, QFontMetricsF(Theme::font(12)).height()) + 8;
    }

    // Three dots, the lit one raised, walking every 0.3 s, and "Working…".
    static void paintTyping(QPainter& painter, const QPointF& origin)
    {
        const ThemeMode mode = Theme::current();
        const qreal seconds = (Scheduler::shared().nowMs() -
                               QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) /
                              1000.0;
        const int phase = int(qint64(seconds / 0.3) % 3);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor dot = mode == ThemeMode::pro ? Theme::systemBlue() : Color::phosphor();
        const qreal mid = origin.y() + 4 + typingHeight() / 2 - 4;
        for (int i = 0; i < 3; ++i) {
            QColor c = dot;
            c.setAlphaF(i == phase ? 1.0 : 0.3);
            painter.setBrush(c);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(origin.x() + 3.5 + i * 12, mid - (i == phase ? 3 : 0)), 3.5, 3.5);
        }
        QColor label = mode == ThemeMode::pro ? Theme::foreground(mode) : Color::phosphor();
        label.setAlphaF(mode == ThemeMode::pro ? 0.55 : 0.65);
        painter.setPen(label);
        painter.setFont(Theme::font(12));
        painter.drawText(QRectF(origin.x() + 3 * 7 + 2 * 5 + 8, origin.y() + 4, 200, typingHeight() - 8),
                         Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Working…"));
        painter.restore();
    }

    void clearLayouts()
    {
        m_layouts.clear();
        m_heights.clear();
        m_guessed.clear();
        m_guessMetrics.reset();
        m_stream.reset();
        m_oversized.reset();
        m_oversizedKey = {};
        m_streamKey = {};
        m_streamRow = -1;
        m_streamChanged = 0;
    }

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
    mutable QSet<LayoutKey> m_guessed;
    // The view is to hear that rows laid out for real differ from their guesses.
    mutable bool m_guessesReplaced = false;
    // The average character width and line spacing that guesses are made with.
    mutable std::optional<QPair<qreal, qreal>> m_guessMetrics;
    // The newest reply while it streams: its layout and its blocks, kept from snapshot to snapshot.
    mutable std::unique_ptr<MessageLayout> m_stream;
    mutable LayoutKey m_streamKey;
    mutable int m_streamRow = -1;
    // Where the streamed reply draws differently since takeStreamChange last looked.
    mutable qreal m_streamChanged = 0;
    mutable IncrementalReplyBlocks m_streamBlocks;
    // A layout larger than the whole budget, the one kept outside it, and the row it is for.
    mutable std::unique_ptr<MessageLayout> m_oversized;
    mutable LayoutKey m_oversizedKey;
};

TranscriptView::TranscriptView(SessionDetailModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("Transcript"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_earlier = new QPushButton(QStringLiteral("Earlier…"), this);
    m_earlier->setFlat(true);
    layout->addWidget(m_earlier);

    // Above a feed shorter than the view: the space that keeps it at the view's foot.
    m_foot = new QWidget(this);
    m_foot->setObjectName(QStringLiteral("TranscriptSpace"));
    m_foot->setAutoFillBackground(true);
    m_foot->setFixedHeight(0);
    layout->addWidget(m_foot);

    auto* list = new TranscriptList(this);
    list->drawChange = [this](const QModelIndex& first, const QModelIndex& last) {
        return drawStreamedFrame(first, last);
    };
    m_list = list;
    m_list->setObjectName(QStringLiteral("TranscriptList"));
    m_list->setModel(&model.transcript());
    m_delegate = new Delegate(model.transcript(), model, this);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollBar(new TranscriptScrollBar(Qt::Vertical, m_list));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    // Rows away from the view are measured by a guess, so one pass over a long chat is quick and
    // the view can stand at its newest message at once.
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_list->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(m_list, 1);

    connect(m_earlier, &QPushButton::clicked, &model.history(), &ChatHistorySync::loadOlder);
    connect(&model.history(), &ChatHistorySync::changed, this, &TranscriptView::refreshEarlier);
    TranscriptModel& rows = model.transcript();
    // The newest row stays in view as the conversation grows, but not while older pages come in.
    connect(&rows, &TranscriptModel::grew, this, [this] {
        if (!m_model.history().isLoadingOlder())
            m_stickToBottom = true;
    });
    const auto follow = [this] {
        if (m_stickToBottom)
            QMetaObject::invokeMethod(this, &TranscriptView::scrollToNewest, Qt::QueuedConnection);
    };
    connect(&rows, &QAbstractItemModel::rowsInserted, this, follow);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, &TranscriptView::scheduleFoot);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, &TranscriptView::scheduleFoot);
    // A change drawn as a streamed frame (the list hears of it first) left the view at its foot
    // with no space above the rows: following it and placing the foot again would find nothing to
    // do, a turn of the event loop later, on every frame.
    connect(&rows, &QAbstractItemModel::dataChanged, this, [this, follow] {
        if (std::exchange(m_frameDrawn, false))
            return;
        follow();
        scheduleFoot();
    });
    connect(&rows, &QAbstractItemModel::modelReset, this, &TranscriptView::scheduleFoot);
    connect(&model.history(), &ChatHistorySync::changed, this, &TranscriptView::scheduleFoot);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { m_stickToBottom = atBottom(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptView::scheduleNearView);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TranscriptView::scheduleNearView);
    // A guessed height that turned out wrong moves the rows below it: the newest stays in view.
    connect(m_delegate, &QAbstractItemDelegate::sizeHintChanged, this, [this] {
        if (m_stickToBottom)
            QMetaObject::invokeMethod(this, &TranscriptView::scrollToNewest, Qt::QueuedConnection);
    });
    connect(&ThemeWatcher::shared(), &ThemeWatcher::themeChanged, this, [this] {
        m_delegate->clearLayouts();
        applyTheme();
        m_list->doItemsLayout();
    });
    applyTheme();
    // The typing row's dots move every 0.3 s while it shows.
    Scheduler::shared().every(300ms, this, [this] {
        TranscriptModel& rows = m_model.transcript();
        if (rows.isTypingVisible())
            m_list->viewport()->update(m_list->visualRect(rows.index(rows.rowCount() - 1)));
    });
    refreshEarlier();
}

TranscriptView::~TranscriptView() = default;

void TranscriptView::applyTheme()
{
    // The feed stands on the window's background (pro) or black (dos).
    const bool pro = Theme::isPro();
    QPalette p = m_list->palette();
    p.setColor(QPalette::Base, pro ? Theme::windowBackground() : QColor(Qt::black));
    m_list->setPalette(p);
    QWidget* port = m_list->viewport();
    port->setPalette(p);
    // An opaque ground is laid by the view itself (see paintGround), anything else by Qt.
    const bool opaque = p.brush(QPalette::Base).isOpaque();
    port->setAutoFillBackground(!opaque);
    port->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    QPalette f = m_foot->palette();
    f.setColor(QPalette::Window, p.color(QPalette::Base));
    m_foot->setPalette(f);
    m_earlier->setFont(Theme::font(13));
    QPalette e = m_earlier->palette();
    QColor label = pro ? Theme::foreground() : Color::phosphor();
    label.setAlphaF(pro ? 0.55 : 0.65);
    e.setColor(QPalette::ButtonText, label);
    m_earlier->setPalette(e);
}

void TranscriptView::paintGround(const QRegion& region)
{
    // The view lays its own ground, when it is opaque, rather than Qt before each paint: under the
    // newest bubble, whose fill covers it, it is not laid at all. A streamed frame draws mostly
    // that bubble, and laying the ground under it first cost as much again as filling it.
    QWidget* port = m_list->viewport();
    if (port->autoFillBackground())
        return;
    QRegion ground = region;
    const TranscriptModel& rows = m_model.transcript();
    const int newest = rows.messageCount() - 1;
    if (newest >= 0 && m_delegate->isLaidOut(newest)) {
        // Only its top counts: the list keeps a row's height in 16 bits, and a long reply is taller.
        const QRect row = m_list->visualRect(rows.index(newest));
        if (row.top() <= region.boundingRect().bottom()) {
            if (const MessageLayout* layout = m_delegate->layout(newest))
                ground -= layout->coveredRect().translated(row.left() + kFeedPadding, row.top());
        }
    }
    QPainter painter(port);
    const QBrush brush = port->palette().brush(port->backgroundRole());
    for (const QRect& rect : ground)
        painter.fillRect(rect, brush);
}

void TranscriptView::refreshEarlier()
{
    const ChatHistorySync& history = m_model.history();
    m_earlier->setVisible(history.hasMore());
    m_earlier->setEnabled(!history.isLoadingOlder());
    m_earlier->setText(history.isLoadingOlder() ? QStringLiteral("Loading…") : QStringLiteral("Earlier…"));
}

bool TranscriptView::atBottom() const
{
    const QScrollBar* bar = m_list->verticalScrollBar();
    return bar->value() >= bar->maximum() - 4;
}

void TranscriptView::scrollToNewest()
{
    m_list->scrollToBottom();
    m_stickToBottom = true;
}

bool TranscriptView::drawStreamedFrame(const QModelIndex& first, const QModelIndex& last)
{
    // While the newest reply streams in at the foot of a view that follows it, a frame moves what
    // is on screen up by what the reply grew, as pixels, and draws only the strip laid bare and
    // the reply from where it changed: drawing the whole view again cost most of a frame.
    // Anything else is left to the list, which lays every row out and draws the whole view.
    const TranscriptModel& rows = m_model.transcript();
    auto* bar = static_cast<TranscriptScrollBar*>(m_list->verticalScrollBar());
    QWidget* port = m_list->viewport();
    if (first != last || !first.isValid() || first.row() != rows.messageCount() - 1 || !m_stickToBottom ||
        !port->isVisible() || m_foot->height() != 0 || bar->maximum() <= 0 ||
        bar->value() != bar->maximum() || QAccessible::isActive())
        return false;
    const QRect before = m_list->visualRect(first);
    const int scrolled = bar->value();
    const std::optional<qreal> changed = m_delegate->takeStreamChange(first.row());
    if (!changed)
        return false;
    // The scroll bar is drawn once for the frame, if the frame moved its handle.
    bar->hold();
    const auto released = qScopeGuard([bar] { bar->release(); });
    // The rows are laid out again without the list's drawing of the whole view. Only the newest row
    // grew, at the foot of the view, so no row comes near the view that was not near it before.
    m_drawingFrame = true;
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_list->doItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    const QRect after = m_list->visualRect(first);
    if (after.top() != before.top() || after.height() < before.height() || bar->value() != scrolled) {
        m_drawingFrame = false;
        scheduleNearView();
        port->update();
        return true;
    }
    // The frame draws the view again from where the reply changed, less what a glyph or border of
    // the blocks kept may reach below their foot, down: only the pixels above that are moved.
    constexpr int kReach = 2;
    const int shift = scrolled - bar->maximum();
    const int from = std::max(0, after.top() + shift + int(std::floor(*changed)) - kReach);
    auto* list = static_cast<TranscriptList*>(m_list);
    list->redrawnFrom = from;
    bar->setValue(bar->maximum());
    list->redrawnFrom.reset();
    m_drawingFrame = false;
    m_frameDrawn = true;
    port->update(QRect(0, from, port->width(), port->height() - from));
    return true;
}

void TranscriptView::scheduleNearView()
{
    if (m_drawingFrame || std::exchange(m_nearViewPending, true))
        return;
    QMetaObject::invokeMethod(this, &TranscriptView::layOutNearView, Qt::QueuedConnection);
}

void TranscriptView::layOutNearView()
{
    // The rows in view and about a screen above and below are laid out for real; the others keep
    // their guessed heights until the user comes near them.
    m_nearViewPending = false;
    const int rows = m_list->model()->rowCount();
    if (rows == 0 || !isVisible())
        return;
    const int screen = m_list->viewport()->height();
    QModelIndex top = m_list->indexAt(QPoint(1, 1));
    QModelIndex bottom = m_list->indexAt(QPoint(1, std::max(1, screen - 1)));
    int first = top.isValid() ? top.row() : (bottom.isValid() ? bottom.row() : rows - 1);
    int last = bottom.isValid() ? bottom.row() : rows - 1;
    for (int above = 0; first > 0 && above < screen; --first)
        above += std::max(0, m_list->sizeHintForRow(first - 1));
    for (int below = 0; last < rows - 1 && below < screen; ++last)
        below += std::max(0, m_list->sizeHintForRow(last + 1));
    for (int row = first; row <= last; ++row) {
        if (!m_delegate->isLaidOut(row))
            m_delegate->layout(row);
    }
}

void TranscriptView::scheduleFoot()
{
    if (std::exchange(m_footPending, true))
        return;
    QMetaObject::invokeMethod(this, &TranscriptView::placeFoot, Qt::QueuedConnection);
}

void TranscriptView::placeFoot()
{
    // A conversation grows upwards from the foot of the view: while the rows do not fill it, the
    // space above them does. Only the rows that fit are measured.
    m_footPending = false;
    const int available =
        height() - (m_earlier->isHidden() ? 0 : m_earlier->sizeHint().height()) - 2 * m_list->frameWidth();
    int total = 0;
    const int rows = m_list->model()->rowCount();
    for (int row = 0; row < rows && total < available; ++row)
        total += std::max(0, m_list->sizeHintForRow(row));
    const int space = std::max(0, available - total - 1);
    if (m_foot->height() != space) {
        m_foot->setFixedHeight(space);
        // Placed now, not on the next pass, so that no frame shows the rows out of place.
        layout()->activate();
    }
}

void TranscriptView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleFoot();
    // A view that loses height (a card or strip opening below it) keeps the newest row in sight
    // when it showed it before.
    if (m_stickToBottom && event->size().height() < event->oldSize().height())
        QMetaObject::invokeMethod(this, &TranscriptView::scrollToNewest, Qt::QueuedConnection);
}

void TranscriptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once now and once after the rows had time to settle.
    scrollToNewest();
    scheduleNearView();
    Scheduler::shared().after(150ms, this, [this] { scrollToNewest(); });
}

QString TranscriptView::selectedText() const
{
    const std::optional<Delegate::Selection>& s = m_delegate->selection;
    if (!s)
        return QString();
    const MessageLayout* l = m_delegate->layout(s->row);
    return l ? l->textBetween(s->text, s->anchor, s->cursor) : QString();
}

bool TranscriptView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
            QApplication::clipboard()->setText(selectedText());
            return true;
        }
        return false;
    }
    if (watched != m_list->viewport())
        return false;
    if (event->type() == QEvent::Paint) {
        const auto* paint = static_cast<QPaintEvent*>(event);
        m_delegate->paintArea = paint->rect();
        paintGround(paint->region());
        return false;
    }
    if (event->type() == QEvent::Resize) {
        m_delegate->width = m_list->viewport()->width();
        m_list->doItemsLayout();
        return false;
    }
    const auto hitAt = [this](const QPoint& point, int* row) -> MessageLayout::Hit {
        const QModelIndex index = m_list->indexAt(point);
        *row = index.isValid() ? index.row() : -1;
        const MessageLayout* l = index.isValid() ? m_delegate->layout(index.row()) : nullptr;
        if (!l)
            return {};
        const QRect rect = m_list->visualRect(index);
        return l->hit(QPointF(point) - QPointF(rect.left() + kFeedPadding, rect.top()));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        int row = -1;
        const MessageLayout::Hit hit = hitAt(mouse->position().toPoint(), &row);
        m_delegate->selection.reset();
        if (hit.kind == MessageLayout::HitKind::text)
            m_delegate->selection = Delegate::Selection{row, hit.text, hit.position, hit.position};
        m_list->viewport()->update();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        int row = -1;
        const MessageLayout::Hit hit = hitAt(mouse->position().toPoint(), &row);
        m_list->viewport()->setCursor(
            hit.kind == MessageLayout::HitKind::link || hit.kind == MessageLayout::HitKind::copy ||
                    hit.kind == MessageLayout::HitKind::terminal
                ? Qt::PointingHandCursor
                : (hit.kind == MessageLayout::HitKind::text ? Qt::IBeamCursor : Qt::ArrowCursor));
        if ((mouse->buttons() & Qt::LeftButton) && m_delegate->selection &&
            hit.kind == MessageLayout::HitKind::text && row == m_delegate->selection->row &&
            hit.text == m_delegate->selection->text) {
            m_delegate->selection->cursor = hit.position;
            m_list->viewport()->update();
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        int row = -1;
        const MessageLayout::Hit hit = hitAt(mouse->position().toPoint(), &row);
        const bool selecting =
            m_delegate->selection && m_delegate->selection->anchor != m_delegate->selection->cursor;
        if (hit.kind == MessageLayout::HitKind::link && !selecting) {
            Q_EMIT linkActivated(hit.link);
            return true;
        }
        if (hit.kind == MessageLayout::HitKind::copy || hit.kind == MessageLayout::HitKind::terminal) {
            const MessageLayout* l = m_delegate->layout(row);
            const StreamMessage* message = m_model.transcript().message(row);
            if (!l || !message || hit.code < 0 || hit.code >= l->codeBlocks().size())
                return true;
            const QString code = l->codeBlocks()[hit.code].code;
            if (hit.kind == MessageLayout::HitKind::copy) {
                QApplication::clipboard()->setText(code);
                const QString id = uuidText(message->id);
                m_delegate->copied[id].append(hit.code);
                m_list->viewport()->update();
                Scheduler::shared().after(1500ms, this, [this, id, block = hit.code] {
                    m_delegate->copied[id].removeOne(block);
                    m_list->viewport()->update();
                });
                return true;
            }
            const QList<TerminalTarget> targets = m_model.terminalTargetList();
            if (targets.size() == 1) {
                if (targets.first().send)
                    targets.first().send(BracketedPaste::clean(code));
            } else if (targets.size() > 1) {
                auto* menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                for (const TerminalTarget& target : targets) {
                    QAction* action = menu->addAction(QStringLiteral("On ") + target.name);
                    connect(action, &QAction::triggered, this, [send = target.send, code] {
                        if (send)
                            send(BracketedPaste::clean(code));
                    });
                }
                menu->popup(mouse->globalPosition().toPoint());
            }
            return true;
        }
        return false;
    }
    case QEvent::ContextMenu: {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        int row = -1;
        hitAt(menuEvent->pos(), &row);
        const QString selected = selectedText();
        if (selected.isEmpty())
            return false;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Copy"), this,
                        [selected] { QApplication::clipboard()->setText(selected); });
        menu->popup(menuEvent->globalPos());
        return true;
    }
    default:
        return false;
    }
}
