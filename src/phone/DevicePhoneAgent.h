#pragma once

#include "core/PhoneAgent.h"
#include "phone/MessagesExchange.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The agent of one phone-alone chat, running on this computer: each user message starts a turn
// of exchanges with the Messages API, with tool rounds over the vault and the calendar between
// them, until the model stops calling tools. Write tools ask the user first unless the chat's
// approval is automatic. The conversation is kept in the API's own message form and saved per
// chat (see PhoneChatFiles) after the user message, after each answer and after each round.
//
// Main thread. The key, the system prompt and the request body are prepared on the vault's pool
// (they block on the Secret Service and the vault's layout file), and the tools run there too.
// Every turn has a generation: once cancel() has ended it, it winds down on its own (calls it had
// not reached are denied unasked and unrun) and, while no newer turn started, still saves its
// round; it never touches a newer turn's state, history or events.
class DevicePhoneAgent final : public PhoneAgent
{
    Q_OBJECT
public:
    // The most tool rounds one turn runs.
    static constexpr int maxRounds = 12;

    // Starts reading the chat's saved conversation; a message sent before it is read waits for it.
    explicit DevicePhoneAgent(const QString& sessionId, QObject* parent = nullptr);
    ~DevicePhoneAgent() override;

    // The maker PhoneAgentRegistry uses.
    static std::shared_ptr<PhoneAgent> make(const QString& sessionId);
    // The chat is being dropped: its agents save nothing more from now on.
    static void discarded(const QString& sessionId);

    QString sessionId() const { return m_sessionId; }

    void send(const QString& text, const QList<QString>& images) override;
    void cancel() override;
    void answer(const QString& requestId, bool allow) override;
    QList<PermissionRequest> openCards() const override { return m_openCards; }
    bool turnRunning() const override { return bool(m_turn); }

    // The conversation as the agent holds it now.
    const QJsonArray& history() const { return m_history; }
    bool historyLoaded() const { return m_loaded; }

    // The stored form of a user message: an image block per image, then the text block.
    static QJsonObject userMessage(const QString& text, const QList<QString>& images);
    // The history with a failed tool result for every call of a last answer that got none (a turn
    // ended while its tools ran), so the next exchange is one the API takes.
    static QJsonArray settled(const QJsonArray& history);

private:
    struct Turn;
    using TurnPtr = std::shared_ptr<Turn>;

    void loaded(const QJsonArray& history);
    void begin(const TurnPtr& turn);
    void exchange(const TurnPtr& turn);
    void exchanged(const TurnPtr& turn, const MessagesExchange::Outcome& outcome);
    void nextCall(const TurnPtr& turn);
    // Asks first when the tool needs the user's leave, then runs it.
    void askThenRun(const TurnPtr& turn, const QString& id, const QString& name, const QJsonObject& input);
    void runCall(const TurnPtr& turn, const QString& id, const QString& name, const QJsonObject& input);
    void addResult(const TurnPtr& turn, const QString& id, const QString& text, bool isError);
    void roundDone(const TurnPtr& turn);
    void finish(const TurnPtr& turn, const std::optional<QString>& lastReply);
    void permit(const QString& tool, const QString& detail, std::function<void(bool)> resume);

    bool owns(const Turn& turn) const;
    void append(const Turn& turn, const QJsonObject& message);
    void emitReply(const Turn& turn, const QString& reply);
    void emitStatus(const QString& detail);

    QString m_sessionId;
    QJsonArray m_history;
    bool m_loaded = false;
    bool m_discarded = false;
    // User messages and turns that came before the saved conversation was read.
    QList<QJsonObject> m_pendingMessages;
    std::vector<TurnPtr> m_pendingTurns;
    TurnPtr m_turn;
    quint64 m_generation = 0;
    QHash<QString, std::function<void(bool)>> m_waiting;
    QList<PermissionRequest> m_openCards;
};
