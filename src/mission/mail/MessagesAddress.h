#pragma once

#include "mission/MissionDraft.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where a text reply goes to be sent in Messages, worked out from the draft and the message as
// typed: a group with known members opens "sms://open?addresses=<members>&body=<text>", a
// one-to-one chat "sms:<handle>&body=<text>"; a group without members (or a chat without a handle)
// gets the text on the clipboard first and opens plain "sms:". The text and every address are
// percent-encoded so that nothing in them (no "&", "=", "?", "#", ",") can add to the address.
struct MessagesAddress
{
    // The address to open; none when it is not a valid address.
    std::optional<QUrl> url;
    // The text goes on the clipboard before the address opens (the group without members).
    bool copyFirst = false;
    // The message exactly as typed, for the clipboard.
    QString text;

    static MessagesAddress of(const std::optional<MissionDraft>& draft, const QString& message);

    // The notice after copying for a group.
    static QString groupNotice() { return QStringLiteral("Draft copied. Paste it in the group chat."); }
    // The notice when the address could not be opened and the text went on the clipboard instead.
    static QString copiedNotice() { return QStringLiteral("Couldn't open Messages. Draft copied."); }
};
