#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// A short title for a phone-alone chat, from its transcript, by one small request to the Messages
// API with the small model. Every failure gives no title; the caller says what to show then.
class PhoneNaming
{
public:
    // Role word ("stdin" for the user, anything else for the assistant) and text, oldest first.
    using History = QList<QPair<QString, QString>>;

    static constexpr int maxLines = 12;
    static constexpr int maxLineCharacters = 600;
    static constexpr int maxTitleCharacters = 40;

    // The last 12 entries, one line each: "User: " or "Assistant: " and the text's first 600
    // characters, joined by line feeds.
    static QString transcript(const History& history);
    static QJsonObject body(const History& history);
    // The title in a 200 answer's body: the first text block, trimmed of blanks and punctuation at
    // both ends, when that leaves 1 to 40 characters.
    static std::optional<QString> title(const QByteArray& answer);

    // Asks for the title; done gets it, or nothing (no key, the request failed, the answer was
    // unusable). done runs on the main thread, later, while context lives.
    static void nameChat(const History& history, QObject* context,
                         std::function<void(const std::optional<QString>& title)> done);
};
