/*
 * Ties a shell's link to the visibility of its pane: shown() connects, hidden() disconnects, and
 * link signals are passed on as a status change or the exit callback.
 */
#include "panes/TerminalScreen.h"

#include "core/TerminalSeeds.h"

TerminalScreen::TerminalScreen(HomeBase base, TerminalRef ref, std::function<void()> onExit, QObject* parent)
    : QObject(parent), m_base(std::move(base)), m_ref(std::move(ref)), m_onExit(std::move(onExit)),
      m_link(new TerminalLink(this))
{
    connect(m_link, &TerminalLink::stateChanged, this, &TerminalScreen::statusChanged);
    connect(m_link, &TerminalLink::exited, this, [this] {
        // The callback may be empty.
        if (m_onExit)
            m_onExit();
    });
}

TerminalScreen::~TerminalScreen() = default;

QString TerminalScreen::statusWord() const
{
    switch (m_link->state()) {
    case TerminalLink::State::live:
        return {};
    case TerminalLink::State::connecting:
        return QStringLiteral("CONNECTING");
    case TerminalLink::State::ended:
        return QStringLiteral("ENDED");
    }
    return {};
}

void TerminalScreen::shown()
{
    // Set before connecting, so the command is already waiting when the first output arrives.
    m_link->setSeed(TerminalSeeds::take(TerminalSeeds::shellKey(m_ref.baseId, m_ref.id)));
    m_link->connect(m_base, m_ref.id);
}

void TerminalScreen::hidden()
{
    // Without this the link would keep its socket, and the next shown() would not open a new one.
    m_link->close();
}
