#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One frame of a home base's shell socket: a JSON object in a text message. The home base sends
// "out" (output, in "data") and "exit"; the app sends "in" (typed text, in "data") and "resize".
struct TerminalFrame
{
    enum class Type
    {
        out,
        exit,
    };

    Type type = Type::out;
    // The output of an "out" frame, as UTF-8; nothing when its "data" is missing or not text.
    std::optional<QByteArray> data;

    // A frame the app acts on; nothing for text that is not a JSON object with a string "type", and
    // for every type but "out" and "exit".
    static std::optional<TerminalFrame> decode(const QString& text);

    static QString in(const QString& data);
    static QString resize(int cols, int rows);
};
