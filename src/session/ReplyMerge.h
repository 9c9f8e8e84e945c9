#pragma once

#include "core/StreamMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Folds one reply snapshot into a chat's messages. Every stdout event of a chat's stream carries the
// agent's whole output so far, usually with the terminal's echo of the user's message ahead of the
// reply; the merge cleans it, cuts everything up to the end of the user's last message, drops
// paragraphs that only repeat that message, and replaces whatever stood after the user's last
// message with one agent message built from the rest. Applied to each snapshot in turn, the reply
// grows in place.
struct ReplyMerge
{
    // The messages after the merge.
    QList<StreamMessage> messages;
    // The snapshot added something to say, so no reply is awaited any more.
    bool replied = false;

    // Nothing when the snapshot changes nothing: blank with no images, or the user's last message
    // is nowhere in it.
    static std::optional<ReplyMerge> apply(const QList<StreamMessage>& messages, const QString& snapshot,
                                           const QList<QByteArray>& images);

    // Where the user's words end in a cleaned snapshot, or nothing when they are not in it: first
    // at its start (case-insensitive, any white space between the words), else their last
    // occurrence anywhere.
    static std::optional<qsizetype> echoEnd(const QString& cleaned, const QString& userText);
};
