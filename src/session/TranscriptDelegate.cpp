#include "session/TranscriptDelegate.h"

#include "platform/AnswerLater.h"
#include "platform/Scheduler.h"
#include "session/ChatStream.h"
#include "session/MessageLayout.h"
#include "session/SessionDetailModel.h"
#include "session/TranscriptModel.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

TranscriptDelegate::TranscriptDelegate(TranscriptModel& model, SessionDetailModel& screen, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_screen(screen)
{
    m_layouts.setMaxCost(kLayoutBudgetKb);
    // A layout another delegate left with the reply is keyed by that delegate's numbers.
    reply().setLayout(nullptr);
}

StreamedReply& TranscriptDelegate::reply() const
{
    return m_screen.stream().reply();
}

TranscriptDelegate::StreamLayout& TranscriptDelegate::streamed() const
{
    StreamedReply& r = reply();
    if (!r.layout())
        r.setLayout(std::make_unique<StreamLayout>());
    // The reply holds no layout but those made here.
    return *static_cast<StreamLayout*>(r.layout());
}

std::optional<qreal> TranscriptDelegate::takeStreamChange(int row) const
{
    layout(row);
    StreamLayout& s = streamed();
    if (row != s.row || !s.layout)
        return std::nullopt;
    const qreal from = std::exchange(s.changed, std::numeric_limits<qreal>::max());
    return std::min(from, s.layout->height());
}

TranscriptDelegate::LayoutKey TranscriptDelegate::keyOf(const StreamMessage& message) const
{
    return {message.id, textHash(message),     int(message.images.size()),
            width,      int(Theme::current()), int(m_screen.terminalTargetList().size())};
}

quint64 TranscriptDelegate::textHash(const StreamMessage& message) const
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

const MessageLayout* TranscriptDelegate::layout(int row) const
{
    const StreamMessage* message = m_model.message(row);
    if (!message)
        return nullptr;
    const LayoutKey key = keyOf(*message);
    StreamLayout& s = streamed();
    if (key == s.key && s.layout)
        return s.layout.get();
    if (key == m_oversizedKey && m_oversized)
        return m_oversized.get();
    if (MessageLayout* cached = m_layouts.object(key))
        return cached;
    // Heights are kept for every row, so that measuring a long chat again lays out nothing.
    if (m_heights.size() > 4 * std::max(64, m_model.rowCount()))
        m_heights.clear();
    const int terminals = int(m_screen.terminalTargetList().size());
    const StreamFrame& frame = reply().frame();
    if (message->role == MessageRole::stdout && row == m_model.messageCount() - 1 &&
        message->id == frame.message) {
        // The newest reply grows frame by frame: its layout a frame earlier lends the pieces of the
        // blocks that stayed, and only one layout of it is kept.
        std::unique_ptr<MessageLayout> before;
        if (s.row == row) {
            before = std::move(s.layout);
            if (!before && m_layouts.contains(s.key))
                before.reset(m_layouts.take(s.key));
            m_heights.remove(s.key);
            // Each frame is a message of its own: the one before is gone for good, and its entry
            // would only fill the table until it is dropped whole.
            if (s.key.id != key.id)
                m_hashes.remove(s.key.id);
        } else {
            keepStreamed();
        }
        s.row = row;
        // Brought up to the new frame in place where it can be, else made anew from it. Its blocks
        // that the frame kept are known only when the layout was made of the frame before.
        const ReplyBlockList& blocks = reply().blocks();
        const qsizetype keptBlocks = s.frame + 1 == frame.number ? frame.keptBlocks : 0;
        if (before && before->update(*message, frame.text, Theme::current(), rowWidth(), terminals, blocks,
                                     keptBlocks)) {
            s.layout = std::move(before);
            s.changed = std::min(s.changed, s.layout->changedFrom());
        } else {
            s.layout = std::make_unique<MessageLayout>(*message, frame.text, Theme::current(), rowWidth(),
                                                       terminals, &blocks, before.get());
            s.changed = 0;
        }
        s.key = key;
        s.frame = frame.number;
        m_heights.insert(key, s.layout->isEmpty() ? -1 : s.layout->height());
        guessReplaced(key);
        return s.layout.get();
    }
    // Another row measured leaves the streamed reply as it is: laid out again from nothing, a
    // long one would cost a frame many times over. Only the row it was, now reading otherwise,
    // lets it go.
    if (row == s.row)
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

qreal TranscriptDelegate::guess(const StreamMessage& message) const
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
        h += message.role == MessageRole::stdout ? 200 * message.images.size() : MessageLayout::kThumbnail;
    return h;
}

void TranscriptDelegate::guessReplaced(const LayoutKey& key) const
{
    if (!m_guessed.remove(key) || std::exchange(m_guessesReplaced, true))
        return;
    auto* self = const_cast<TranscriptDelegate*>(this);
    answerLater(self, [self] {
        self->m_guessesReplaced = false;
        if (self->m_model.rowCount() > 0)
            Q_EMIT self->sizeHintChanged(self->m_model.index(0));
    });
}

void TranscriptDelegate::keepStreamed() const
{
    StreamLayout& s = streamed();
    if (s.layout) {
        const qint64 cost = costKb(*s.layout);
        if (cost <= kLayoutBudgetKb) {
            m_layouts.insert(s.key, s.layout.release(), cost);
        } else {
            m_oversized = std::move(s.layout);
            m_oversizedKey = s.key;
        }
    }
    s.layout.reset();
    s.row = -1;
    s.frame = 0;
}

qreal TranscriptDelegate::height(int row) const
{
    const StreamMessage* message = m_model.message(row);
    if (!message)
        return -1;
    const LayoutKey key = keyOf(*message);
    if (const auto found = m_heights.constFind(key); found != m_heights.constEnd())
        return *found;
    if (m_model.messageCount() > kMeasureAll) {
        // Kept, as every pass of the list over a long chat asks for every row's height again.
        auto guessed = m_guessed.constFind(key);
        if (guessed == m_guessed.constEnd())
            guessed = m_guessed.insert(key, guess(*message));
        return *guessed;
    }
    const MessageLayout* l = layout(row);
    return l->isEmpty() ? -1 : l->height();
}

bool TranscriptDelegate::isLaidOut(int row) const
{
    const StreamMessage* message = m_model.message(row);
    return !message || m_heights.contains(keyOf(*message));
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (m_model.isTypingRow(index.row()))
        return QSize(width, int(std::ceil(typingHeight())) + kRowSpacing);
    const qreal h = height(index.row());
    if (h < 0)
        return QSize(width, 0);
    return QSize(width, int(std::ceil(h)) + kRowSpacing);
}

void TranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QPointF origin(option.rect.left() + kFeedPadding, option.rect.top());
    if (m_model.isTypingRow(index.row())) {
        paintTyping(*painter, origin, m_model.typingLabel(), m_model.isTypingMoving());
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
        visible = painter->transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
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

qreal TranscriptDelegate::typingHeight()
{
    return std::max<qreal>(7 + 3, QFontMetricsF(Theme::font(12)).height()) + 8;
}

void TranscriptDelegate::paintTyping(QPainter& painter, const QPointF& origin, const QString& text,
                                     bool moving)
{
    const ThemeMode mode = Theme::current();
    const qreal seconds = (Scheduler::shared().nowMs() -
                           QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()) /
                          1000.0;
    const int phase = moving ? int(qint64(seconds / 0.3) % 3) : -1;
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
    painter.setPen(Theme::mutedColor(mode));
    painter.setFont(Theme::font(12));
    painter.drawText(QRectF(origin.x() + 3 * 7 + 2 * 5 + 8, origin.y() + 4, 200, typingHeight() - 8),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}

void TranscriptDelegate::clearLayouts()
{
    m_layouts.clear();
    m_heights.clear();
    m_guessed.clear();
    m_guessMetrics.reset();
    m_oversized.reset();
    m_oversizedKey = {};
    reply().setLayout(nullptr);
}
