/*
 * Connects the screen state's three agent requests to MissionAgents and turns a successful start
 * into agentChatRequested. The constructor does the wiring, so nothing has to be called
 * afterwards. Each handler passes its row on and waits for a callback that holds either the start
 * or nothing.
 */
#include "mission/MissionAgentStarts.h"

#include "mission/MissionAgents.h"
#include "mission/MissionScreenState.h"

MissionAgentStarts::MissionAgentStarts(MissionAgents& agents, MissionScreenState& state, QObject* parent)
    : QObject(parent), m_agents(agents), m_state(state)
{
    connect(&m_state, &MissionScreenState::agentForRequested, this, &MissionAgentStarts::startForNext);
    connect(&m_state, &MissionScreenState::agentIngestRequested, this, &MissionAgentStarts::startForIngest);
    connect(&m_state, &MissionScreenState::agentMessageRequested, this, &MissionAgentStarts::startForMessage);
}

void MissionAgentStarts::startForNext(const Mission::Next& next)
{
    // The agent requests are the screen's own, so a start outlives neither; the hand-off may come
    // after the user left the section.
    m_agents.startAgentForPath(next.path, [this](const std::optional<MissionAgents::AgentStart>& start) {
        // An empty start means the request failed or its reply did not decode, and then no signal
        // goes out.
        if (start)
            Q_EMIT agentChatRequested(start->sessionId, start->prompt, std::nullopt);
    });
}

void MissionAgentStarts::startForIngest(const Mission::IngestRow& row)
{
    m_agents.startAgentForIngest(row, [this](const std::optional<MissionAgents::AgentStart>& start) {
        if (start)
            Q_EMIT agentChatRequested(start->sessionId, start->prompt, std::nullopt);
    });
}

void MissionAgentStarts::startForMessage(const Mission::Row& row)
{
    m_agents.startAgentForMessage(row, [this](const std::optional<MissionAgents::MessageAgentStart>& start) {
        // The base is filled in when the chat runs somewhere other than the main base, so the
        // receiver must open it there.
        if (start)
            Q_EMIT agentChatRequested(start->start.sessionId, start->start.prompt, start->base);
    });
}
