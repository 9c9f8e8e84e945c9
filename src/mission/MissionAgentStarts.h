#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"

#include <QObject>
#include <QString>

#include <optional>

class MissionScreenState;
class MissionAgents;

// Hands rows of Mission Control to an agent: as soon as a view asks the screen to hand a next
// action, a capture-folder note or a mail or text row to an agent (every time, also for the same
// row again), the home base is asked to start a chat about it; a chat
// that started is asked for with agentChatRequested (the base that runs it, or none for the
// screen's own base). A start that fails hands over nothing; the feed shows why.
class MissionAgentStarts : public QObject
{
    Q_OBJECT
public:
    MissionAgentStarts(MissionAgents& agents, MissionScreenState& state, QObject* parent = nullptr);

Q_SIGNALS:
    void agentChatRequested(const QString& chatId, const QString& prompt,
                            const std::optional<HomeBase>& base);

private:
    void startForNext(const Mission::Next& next);
    void startForIngest(const Mission::IngestRow& row);
    void startForMessage(const Mission::Row& row);

    MissionAgents& m_agents;
    MissionScreenState& m_state;
};
