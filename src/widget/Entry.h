#pragma once

#include "widget/Chat.h"
#include "widget/TimelineEntryRelevance.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The timeline entry of the agents widget: every chat of every home base that answered, most
// urgent first, the usage line of this computer's base, and whether every known base answered.
struct Entry
{
    // When the entry was completed, after every base answered or failed.
    QDateTime date;
    QList<Chat> chats;
    // The usage line of the base "mac", when it gave one.
    std::optional<QString> usage;
    // At least one base is known and every known base answered its request for chats.
    bool online = false;

    // Rows waiting for an Allow/Deny answer.
    int allowCount() const;
    // Rows that are working or have open work.
    int activeCount() const;
    // 100 with a row waiting for an answer; else 30 plus the active rows up to 20; else 2; halved
    // when offline. Lasts 900 seconds.
    TimelineEntryRelevance relevance() const;

    // The fixed entry of the widget gallery and the placeholder, made once on first use.
    static const Entry& sample();

    bool operator==(const Entry&) const = default;
};

// Whether a goes before b: the more urgent dot first, then the later reply first (no time counts
// as the earliest). Rows equal in both keep their order when sorted stably.
bool chatOrder(const Chat& a, const Chat& b);

// Asks every published base for its chats at once, and the base "mac" for its usage as well, then
// merges the answers in the order they arrive and sorts the rows. Never fails: a base that cannot
// be read adds no rows and makes the entry offline. done runs on the main thread while context lives.
void loadAgentsEntry(QObject* context, std::function<void(const Entry&)> done);
