#pragma once

#include "core/HomeBase.h"
#include "mission/Mission.h"
#include "mission/TriagePlan.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class MissionStore;
class QJsonObject;

// Agent starts, triage plans and named actions. An agent start about a note (a card's or a next
// action's path), a capture-folder item or a free query goes to the main base; one about a mail or
// text row to the Mac of its list. A failed start hands over nothing and its error is published in
// the feed's error; a failed plan sets no error (the confirmation just shows no plan). Main thread.
class MissionAgents : public QObject
{
    Q_OBJECT
public:
    // The reply of an agent start.
    struct AgentStart
    {
        // The id of the chat the home base started, and the prompt it gave it.
        QString sessionId;
        QString prompt;

        static std::optional<AgentStart> fromJson(const QJsonObject& object);
    };
    // An agent start from a mail or text row: the start, and the base that took it when that is not
    // the main base.
    struct MessageAgentStart
    {
        AgentStart start;
        std::optional<HomeBase> base;
    };

    explicit MissionAgents(MissionStore& feed, QObject* parent = nullptr);

    void startAgentForPath(const QString& path, std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForIngest(const Mission::IngestRow& row,
                             std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForQuery(const QString& query, std::function<void(const std::optional<AgentStart>&)> done);
    void startAgentForMessage(const Mission::Row& row,
                              std::function<void(const std::optional<MessageAgentStart>&)> done);
    void plan(const Mission::Chip& chip, std::function<void(const std::optional<TriagePlan>&)> done);
    // Runs a named action on the main base; a notice says it started.
    void run(const QString& action, std::function<void()> done = {});

private:
    void startAgentWith(const QJsonObject& body, std::chrono::milliseconds timeout,
                        std::function<void(const std::optional<AgentStart>&)> done);

    MissionStore& m_feed;
};
