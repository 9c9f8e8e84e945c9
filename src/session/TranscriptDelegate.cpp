#include "session/TranscriptDelegate.h"

#include "platform/AnswerLater.h"
#include "platform/Scheduler.h"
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
}

std::optional<qreal> TranscriptDelegate::takeStreamChange(int row) const
{
    layout(row);
    if (row != m_streamRow || !m_stream)
        return std::nullopt;
    const qreal from = std::exchange(m_streamChanged, std::numeric_limits<qreal>::max());
    return std::min(from, m_stream->height());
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

qreal TranscriptDelegate::height(int row) const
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
    m_stream.reset();
    m_oversized.reset();
    m_oversizedKey = {};
    m_streamKey = {};
    m_streamRow = -1;
    m_streamChanged = 0;
}
