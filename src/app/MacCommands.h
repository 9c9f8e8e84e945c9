#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The hub between the menu bar and the views deep inside the main window. Menu items send actions
// into it; the views that handle them subscribe. Values sent while nobody listens are lost, and a
// subscriber sees only what was sent after it connected. Main thread only.
class MacCommands : public QObject
{
    Q_OBJECT
public:
    // A command from the menu. `section` carries a position in sectionLabels, counted from 0.
    struct Action
    {
        enum class Kind
        {
            section,
            newChat,
            settings,
            reload,
            search,
            // Back to the screen before, as the bar's Back button does.
            back,
            // Read the shown screen's sources again.
            refresh,
        };
        Kind kind = Kind::newChat;
        int section = 0;

        static Action goToSection(int index) { return {Kind::section, index}; }
        static Action of(Kind kind) { return {kind, 0}; }
        bool operator==(const Action&) const = default;
    };

    // The one hub, made on first use and kept for the life of the process.
    static MacCommands& shared();

    // Titles of the Mission Control screens in sidebar order, written by the main window's root.
    QStringList sectionLabels() const { return m_sectionLabels; }
    void setSectionLabels(const QStringList& labels);

    void send(const Action& action) { Q_EMIT actions(action); }
    void sendFocusSearch() { Q_EMIT focusSearch(); }

Q_SIGNALS:
    void actions(const MacCommands::Action& action);
    // Put the keyboard focus into the search field of the screen now shown.
    void focusSearch();
    void sectionLabelsChanged(const QStringList& labels);

private:
    MacCommands() = default;

    QStringList m_sectionLabels;
};
Q_DECLARE_METATYPE(MacCommands::Action)
