#pragma once

#include "core/HomeBase.h"
#include "main/TerminalRef.h"
#include "panes/TerminalLink.h"

#include <QObject>
#include <QString>

#include <functional>

// The pane in which one home-base shell runs. Owns the shell's link for as long as the pane exists:
// each time the pane comes on screen it takes the command waiting for this shell (if any) and
// connects; each time it goes off screen it closes the socket, so a pane that is covered and shown
// again talks over a new socket but keeps its terminal and scrollback.
class TerminalScreen : public QObject
{
    Q_OBJECT
public:
    TerminalScreen(HomeBase base, TerminalRef ref, std::function<void()> onExit, QObject* parent = nullptr);
    ~TerminalScreen() override;

    const HomeBase& base() const { return m_base; }
    const TerminalRef& ref() const { return m_ref; }
    TerminalLink& link() const { return *m_link; }
    // The shell's title, shown in block letters over the pane.
    QString title() const { return m_ref.title; }

    // The word in the toolbar: "CONNECTING", "ENDED", or nothing while the shell is live.
    QString statusWord() const;
    // The word is a warning (ended).
    bool statusIsWarning() const { return m_link->state() == TerminalLink::State::ended; }

    void shown();
    void hidden();

Q_SIGNALS:
    void statusChanged();

private:
    HomeBase m_base;
    TerminalRef m_ref;
    std::function<void()> m_onExit;
    TerminalLink* m_link;
};
