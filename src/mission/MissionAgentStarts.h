#pragma once

#include "core/HomeBase.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MissionScreenState;
class MissionStore;

// Hands rows of Mission Control to an agent: as soon as a view puts a next action, a capture-folder
// note or a mail or text row into the screen's agent fields, the field is cleared again (so the
// same row can be handed over twice) and the home base is asked to start a chat about it; a chat
// that started is handed to the main window through onAgent (the base that runs it, or none for
// the screen's own base). A start that fails hands over nothing; the store shows why.
class MissionAgentStarts : public QObject
{
    Q_OBJECT
public:
    using OnAgent = std::function<void(const QString& chatId, const QString& prompt,
                                       const std::optional<HomeBase>& base)>;

    MissionAgentStarts(MissionStore& store, MissionScreenState& state, OnAgent onAgent,
                       QObject* parent = nullptr);

private:
    void agentForChanged();
    void agentIngestChanged();
    void agentMessageChanged();

    MissionStore& m_store;
    MissionScreenState& m_state;
    OnAgent m_onAgent;
};
