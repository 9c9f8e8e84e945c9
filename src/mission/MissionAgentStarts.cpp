#include "mission/MissionAgentStarts.h"

#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"

MissionAgentStarts::MissionAgentStarts(MissionStore& store, MissionScreenState& state, OnAgent onAgent,
                                       QObject* parent)
    : QObject(parent), m_store(store), m_state(state), m_onAgent(std::move(onAgent))
{
    connect(&m_state, &MissionScreenState::agentForChanged, this, &MissionAgentStarts::agentForChanged);
    connect(&m_state, &MissionScreenState::agentIngestChanged, this, &MissionAgentStarts::agentIngestChanged);
    connect(&m_state, &MissionScreenState::agentMessageChanged, this,
            &MissionAgentStarts::agentMessageChanged);
}

void MissionAgentStarts::agentForChanged()
{
    const std::optional<Mission::Next> next = m_state.agentFor();
    if (!next)
        return;
    m_state.setAgentFor(std::nullopt);
    // The store is the screen's own, so a start outlives neither; the hand-off may come after the
    // user left the section.
    m_store.startAgentForPath(next->path, [this](const std::optional<MissionStore::AgentStart>& start) {
        if (start && m_onAgent)
            m_onAgent(start->sessionId, start->prompt, std::nullopt);
    });
}

void MissionAgentStarts::agentIngestChanged()
{
    const std::optional<Mission::IngestRow> row = m_state.agentIngest();
    if (!row)
        return;
    m_state.setAgentIngest(std::nullopt);
    m_store.startAgentForIngest(*row, [this](const std::optional<MissionStore::AgentStart>& start) {
        if (start && m_onAgent)
            m_onAgent(start->sessionId, start->prompt, std::nullopt);
    });
}

void MissionAgentStarts::agentMessageChanged()
{
    const std::optional<Mission::Row> row = m_state.agentMessage();
    if (!row)
        return;
    m_state.setAgentMessage(std::nullopt);
    m_store.startAgentForMessage(*row, [this](const std::optional<MissionStore::MessageAgentStart>& start) {
        if (start && m_onAgent)
            m_onAgent(start->start.sessionId, start->start.prompt, start->base);
    });
}
