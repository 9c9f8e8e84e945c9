#pragma once

#include "phone/SseLines.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

// The reader of one streamed answer of the Messages API: splits the body into lines, decodes the
// "data: " events and assembles the answer's content blocks (text, tool calls with their JSON
// input, thinking with its signature, and any other block as the server sent it). While text
// arrives it hands the whole reply so far to onReply, at most once per 0.12 s and once more at the
// end. Pure: the clock is given, nothing else is touched. One instance per exchange.
class MessagesStream
{
public:
    // What the exchange gave: the blocks in the order they started, the non-empty texts joined by
    // a blank line, and the last stop reason (empty when none came).
    struct Result
    {
        QJsonArray content;
        QString text;
        QString stopReason;
    };
    using Reply = std::function<void(const QString& whole)>;
    // Milliseconds on any steady scale.
    using Clock = std::function<qint64()>;

    static constexpr qint64 flushIntervalMs = 120;

    // soFar: the reply shown from earlier exchanges of the turn, put before this one's text.
    MessagesStream(QString soFar, Reply onReply, Clock clock);

    // A chunk of the body. Lines after an error event, or after stop(), are not looked at.
    void feed(QByteArrayView chunk);
    // One line of the body, without its break.
    void line(QByteArrayView line);
    // The end of the body: its last line, if it had no break.
    void endOfBody();
    // The end of the body (see endOfBody()), the last live update, and the result; nothing after an
    // error event (see error()).
    std::optional<Result> finish();
    // Reads nothing more and hands nothing more on (the exchange was cancelled).
    void stop() { m_stopped = true; }

    // The description of the error event that ended the stream.
    const std::optional<QString>& error() const { return m_error; }
    // The message_stop event came: the answer is whole.
    bool complete() const { return m_complete; }

    // The fields of a content_block_delta's or message_delta's delta that the reader uses.
    struct Delta;

private:
    struct Block
    {
        QJsonObject object;
        // The thinking and signature deltas gathered since the block started, written into it at
        // the end rather than copied into the object on every delta.
        std::optional<QString> thinking;
        std::optional<QString> signature;
        // The block's text was changed by a delta since it started.
        bool textChanged = false;
    };

    void start(qint64 index, QJsonObject block);
    void delta(qint64 index, const Delta& delta);
    void stopBlock(qint64 index);
    void flush(bool force);
    QString currentText() const;

    QString m_soFar;
    Reply m_onReply;
    Clock m_clock;
    SseLines m_lines;
    // The text of a text block, decoded straight from the deltas' UTF-8 into one buffer that
    // grows by doubling: no string is made per delta.
    struct Text
    {
        QString text;
        qsizetype length = 0;

        void append(QByteArrayView utf8);
        // A JSON string as written, quotes included.
        void appendJsonString(QByteArrayView raw);
        // The text so far; shared, not copied, once the buffer is trimmed to it.
        QString whole() const { return text.left(length); }
        void trim() { text.truncate(length); }
        bool isEmpty() const { return length == 0; }
    };

    QHash<qint64, Block> m_blocks;
    QHash<qint64, Text> m_texts;
    QHash<qint64, QString> m_jsons;
    QList<qint64> m_order;
    QString m_stopReason;
    qint64 m_lastEmit = std::numeric_limits<qint64>::min() / 2;
    std::optional<QString> m_error;
    bool m_stopped = false;
    bool m_complete = false;
};
