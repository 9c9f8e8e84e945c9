#pragma once

#include "sidebar/SessionListState.h"
#include "sidebar/SidebarInputs.h"
#include "sidebar/SidebarRow.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// Lays out the sidebar's whole list from its inputs and view state, top to bottom: the "Usage"
// section, the search field, then either one section per listed base (its rows and its "All
// sessions" tree) and "This phone", or the search results, or the empty state. Pure: the same
// inputs give the same rows, and nothing is kept between builds.
class SidebarBuilder
{
public:
    struct Options
    {
        QString query;
        // Whether a Messages API key is stored for the phone-alone mode (the empty state's text).
        bool phoneKey = false;
        // Whether the home base on this computer still waits to be set up (the empty state then
        // names the Home Base menu's item that does it).
        bool offerSetUp = false;
        // Base ids whose "All sessions" group is open; keys (base id "/" folder) of open folders.
        QSet<QString> macOpen;
        QSet<QString> openFolders;
        QDateTime now;
    };

    SidebarBuilder() = delete;

    // The rows point into inputs and keep them alive.
    static QList<SidebarNode> build(const std::shared_ptr<const SidebarInputs>& inputs,
                                    const SessionListState& state, const Options& options);

    // No chat, no shell and no agent session anywhere.
    static bool isEmpty(const SidebarInputs& inputs);
    // The search text with spaces and tabs trimmed from both ends (line breaks stay).
    static QString trimmedQuery(const QString& query);
    static bool titleMatches(const QString& title, const QString& trimmedQuery);
    // A base's section heading: "On " and its name, or its host when the name is empty.
    static QString sectionTitle(const HomeBase& base);
    static QString emptyDescription(bool hasBases, bool phoneKey, bool offerSetUp = false);
    static QString noMatchText(const QString& trimmedQuery);
};
