#include "session/TranscriptModel.h"

#include "session/ChatRef.h"
#include "session/ChatStream.h"
#include "session/TranscriptCleanup.h"

namespace {

// Same message for the view: same id, same text, same number of images.
bool sameRow(const StreamMessage& a, const StreamMessage& b)
{
    return a.id == b.id && a.text == b.text && a.images.size() == b.images.size();
}

} // namespace

TranscriptModel::TranscriptModel(ChatRef& chat, ChatStream& stream, QObject* parent)
    : KeyedRows(parent), m_chat(chat), m_stream(stream)
{
    m_messages = chat.messages();
    m_typing = stream.isTypingVisible();
    connect(&chat, &ChatRef::messagesChanged, this, &TranscriptModel::applyChange);
    connect(&stream, &ChatStream::changed, this, &TranscriptModel::syncTyping);
    m_typingLabel = typingLabel();
    connect(&stream, &ChatStream::changed, this, &TranscriptModel::syncTypingLabel);
    connect(&stream, &ChatStream::replyFramed, this, [this](const StreamFrame& frame) { m_frame = frame; });
}

QString TranscriptModel::typingLabel() const
{
    if (m_stream.waiting().isEmpty())
        return QStringLiteral("Working…");
    return m_stream.isReconnecting() ? QStringLiteral("Waiting to send…") : QStringLiteral("Sending…");
}

bool TranscriptModel::isTypingMoving() const
{
    return m_stream.waiting().isEmpty();
}

void TranscriptModel::syncTypingLabel()
{
    QString label = typingLabel();
    if (label == m_typingLabel)
        return;
    m_typingLabel = std::move(label);
    if (m_typing)
        Q_EMIT dataChanged(index(int(m_messages.size())), index(int(m_messages.size())));
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_messages.size()) + (m_typing ? 1 : 0);
}

bool TranscriptModel::isTypingRow(int row) const
{
    return m_typing && row == m_messages.size();
}

const StreamMessage* TranscriptModel::message(int row) const
{
    if (row < 0 || row >= m_messages.size())
        return nullptr;
    return &m_messages[row];
}

QString TranscriptModel::displayText(int row) const
{
    const StreamMessage* m = message(row);
    if (!m)
        return QString();
    if (m->role != MessageRole::stdout)
        return m->text;
    // The reply streaming in was cleaned as its frame was made, from what its last frame left.
    if (m->id == m_frame.message)
        return m_frame.text;
    auto it = m_cleaned.find(m->id);
    if (it == m_cleaned.end() || it->first != m->text)
        it = m_cleaned.insert(m->id, {m->text, cleanTranscript(m->text)});
    return it->second;
}

QString TranscriptModel::speakerOf(MessageRole role)
{
    switch (role) {
    case MessageRole::stdin:
        return QStringLiteral("You");
    case MessageRole::stdout:
        return QStringLiteral("Agent");
    case MessageRole::status:
        return QStringLiteral("Status");
    case MessageRole::system:
        return QStringLiteral("Note");
    }
    return QString();
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const StreamMessage* m = message(row);
    switch (role) {
    case Qt::DisplayRole:
    case DisplayTextRole:
        return m ? displayText(row) : m_typingLabel;
    case Qt::AccessibleTextRole:
        // A screen reader says who spoke before what was said.
        return m ? speakerOf(m->role) + QStringLiteral(": ") + displayText(row) : m_typingLabel;
    case MessageRoleRole:
        return m ? int(m->role) : -1;
    case ImageCountRole:
        return m ? int(m->images.size()) : 0;
    case IdRole:
        return m ? uuidText(m->id) : QStringLiteral("typing");
    default:
        return {};
    }
}

void TranscriptModel::syncTyping()
{
    const bool typing = m_stream.isTypingVisible();
    if (typing == m_typing)
        return;
    if (!typing) {
        beginRemoveRows({}, int(m_messages.size()), int(m_messages.size()));
        m_typing = false;
        endRemoveRows();
        return;
    }
    beginInsertRows({}, int(m_messages.size()), int(m_messages.size()));
    m_typing = true;
    endInsertRows();
    Q_EMIT grew();
}

void TranscriptModel::applyChange(const MessageChange& change)
{
    const QList<StreamMessage>& next = m_chat.messages();
    switch (change.kind) {
    case MessageChange::Kind::reset:
        sync();
        return;
    case MessageChange::Kind::appended:
    case MessageChange::Kind::prepended: {
        if (change.count <= 0 || next.size() != m_messages.size() + change.count) {
            sync();
            return;
        }
        const int first = change.kind == MessageChange::Kind::appended ? int(change.from) : 0;
        beginInsertRows({}, first, first + int(change.count) - 1);
        m_messages = next;
        endInsertRows();
        if (change.kind == MessageChange::Kind::appended)
            Q_EMIT grew();
        break;
    }
    case MessageChange::Kind::tailReplaced: {
        const qsizetype from = change.from;
        if (from > m_messages.size() || from + change.removed != m_messages.size() ||
            from + change.count != next.size()) {
            sync();
            return;
        }
        // The cleaned texts of the messages that went are dropped with them.
        for (qsizetype i = from; i < m_messages.size(); ++i)
            m_cleaned.remove(m_messages[i].id);
        const qsizetype kept = std::min(change.removed, change.count);
        if (change.removed > change.count) {
            beginRemoveRows({}, int(from + change.count), int(from + change.removed - 1));
            m_messages = next;
            endRemoveRows();
        } else if (change.count > change.removed) {
            beginInsertRows({}, int(from + change.removed), int(from + change.count - 1));
            m_messages = next;
            endInsertRows();
        } else {
            m_messages = next;
        }
        // A reply snapshot replaces the reply (a new message each time) in its own row: the row
        // stays and is drawn again, so the view neither jumps nor rebuilds its rows.
        if (kept > 0)
            Q_EMIT dataChanged(index(int(from)), index(int(from + kept - 1)));
        if (change.count > change.removed)
            Q_EMIT grew();
        break;
    }
    }
    syncTyping();
}

void TranscriptModel::sync()
{
    const QList<StreamMessage>& next = m_chat.messages();
    const bool typing = m_stream.isTypingVisible();
    const bool grewAtEnd = next.size() > m_messages.size() || (typing && !m_typing);

    // The typing row goes first, so that message rows keep their indexes below.
    if (m_typing && !typing) {
        beginRemoveRows({}, int(m_messages.size()), int(m_messages.size()));
        m_typing = false;
        endRemoveRows();
    }

    if (next.constData() != m_messages.constData() || next.size() != m_messages.size()) {
        const auto ids = [](const QList<StreamMessage>& list) {
            QList<QUuid> out;
            out.reserve(list.size());
            for (const StreamMessage& m : list)
                out.append(m.id);
            return out;
        };
        const QList<QUuid> shown = ids(m_messages);
        QList<QUuid> keys = ids(next);
        // A reply snapshot replaces the reply (a new message each time) in its own rows: a run of
        // messages replaced one for one between rows that stayed keeps its rows, which are drawn
        // again, so the view neither jumps nor rebuilds them.
        if (shown.size() == keys.size()) {
            const auto [prefix, suffix] = commonEnds(shown, keys);
            for (qsizetype i = prefix; i < keys.size() - suffix; ++i)
                keys[i] = shown[i];
        }
        RowsUpdate<StreamMessage> update;
        update.make = [&next](int i) { return next.at(i); };
        // Rows that stayed but read differently (an image count, a text) are drawn again.
        update.take = [&next](StreamMessage& m, int i) {
            const bool same = sameRow(m, next.at(i));
            m = next.at(i);
            return !same;
        };
        updateRows(QModelIndex(), m_messages, shown, keys, update);
        // The chat's own list from here on, so that the next look at it is a comparison of pointers.
        m_messages = next;
        // Cleaned texts of messages that are gone are dropped.
        if (m_cleaned.size() > m_messages.size() + 8) {
            QHash<QUuid, QPair<QString, QString>> kept;
            for (const StreamMessage& m : std::as_const(m_messages)) {
                if (const auto it = m_cleaned.constFind(m.id); it != m_cleaned.constEnd())
                    kept.insert(m.id, *it);
            }
            m_cleaned = std::move(kept);
        }
    }

    if (!m_typing && typing) {
        beginInsertRows({}, int(m_messages.size()), int(m_messages.size()));
        m_typing = true;
        endInsertRows();
    }
    if (grewAtEnd)
        Q_EMIT grew();
}
