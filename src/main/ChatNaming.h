#pragma once

#include "core/HomeBase.h"
#include "core/Session.h"
#include "main/MainReplies.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ContentModel;

// "Name from context" on a chat: the home base makes a short title from the conversation (the
// phone-alone mode asks the Messages API itself), the title replaces the chat's title at once, is
// saved with the chat list and is marked as just named for 3 seconds. Every failure ends in one
// sentence in the main window's alert and leaves the title as it was.
class ChatNaming : public QObject
{
    Q_OBJECT
public:
    // Role word and text of each message, oldest first.
    using History = QList<QPair<QString, QString>>;
    // Asks the Messages API for a title; done gets nothing when there is no key, the request failed
    // or the answer was unusable. Runs done on the main thread while context lives.
    using PhoneNamer = std::function<void(const History& history, QObject* context,
                                          std::function<void(const std::optional<QString>& title)> done)>;

    static constexpr int maxLines = 40;
    static constexpr int maxCharacters = 1200;
    static constexpr std::chrono::milliseconds requestTimeout{40'000};
    static constexpr std::chrono::milliseconds justNamedFor{3'000};

    explicit ChatNaming(ContentModel& content, QObject* parent = nullptr);

    // The phone subsystem registers how phone-alone chats are named; without it they cannot be.
    static void setPhoneNamer(PhoneNamer namer);
    // The registered namer; empty when none is.
    static PhoneNamer phoneNamer();

    // Names the chat as the sidebar handed it over (a copy taken at the click). Its transcript is
    // its messages, or its saved history when it carries none (as the listed chats do).
    void nameChat(const Session& chat);
    // Sets the naming mark of the listed chat with the same key, if any.
    void setNaming(bool naming, const Session& chat);
    // Gives the listed chat with the same key the title and the just-named mark, saves the list,
    // and clears the mark again after 3 seconds.
    void applyTitle(const QString& title, const Session& chat);
    // The first listed home base with that id.
    std::optional<HomeBase> base(const QString& id) const;

    // The agent's and the user's messages that hold more than blanks, in order.
    static QList<StreamMessage> transcript(const Session& chat);
    // The last 40 of them as request lines, each cut to its first 1200 characters (a letter with
    // its combining marks, or one emoji, counts once).
    static QList<NamingLine> homeLines(const QList<StreamMessage>& transcript);
    // The last 40 of them as they are stored, for the phone-alone mode.
    static History phoneHistory(const QList<StreamMessage>& transcript);
    // The first count user-perceived characters of text.
    static QString firstCharacters(const QString& text, int count);

private:
    void name(const Session& chat, const QList<StreamMessage>& transcript);
    void nameOnPhone(const Session& chat, const QList<StreamMessage>& transcript);
    void nameOnBase(const Session& chat, const QList<StreamMessage>& transcript);
    void finish(const Session& chat, const std::optional<QString>& error);

    ContentModel& m_content;
};
