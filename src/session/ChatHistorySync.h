#pragma once

#include "core/StreamMessage.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ChatRef;

// One turn of a chat's history as the home base keeps it.
struct HistoryTurn
{
    // "stdin" for the user; anything else is the agent.
    QString role;
    QString text;
    // Milliseconds since 1970.
    double at = 0;

    static std::optional<HistoryTurn> fromJson(const QJsonObject& object);
    // A message of this computer: a new id, the user's or the agent's, stamped at `at`.
    StreamMessage message() const;
};

// GET /sessions/<id>/history; the desk catch-up's answer is the same without `more`.
struct HistoryReply
{
    std::optional<QList<HistoryTurn>> messages;
    std::optional<bool> more;

    static std::optional<HistoryReply> fromJson(const QJsonObject& object);
};

// Keeps a chat's transcript whole while its screen is open: the messages saved on this computer
// (read off the main thread when the screen opens), the base's recent history (rebuilt into the
// transcript without losing the images only this computer holds), the lines typed at the base's
// own desk when no history can be had, older pages on demand, and the saved file, written once
// 1.5 s after the last change.
class ChatHistorySync : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{10'000};
    static constexpr std::chrono::milliseconds kSaveDelay{1'500};
    static constexpr int kPageSize = 100;

    explicit ChatHistorySync(ChatRef& chat, QObject* parent = nullptr);
    // A save still waiting is written now: closing the chat never loses its last words.
    ~ChatHistorySync() override;

    // Whether the messages saved on this computer have been read into the chat.
    bool isLocalLoaded() const { return m_localLoaded; }
    // The base has older history than what is shown.
    bool hasMore() const { return m_more; }
    std::optional<double> oldestAt() const { return m_oldestAt; }
    bool isLoadingOlder() const { return m_loadingOlder; }

    // The screen came into view / came back from the background: history, else the desk's lines.
    void initialLoad();
    void reloadAfterForeground() { initialLoad(); }
    // The load-older control: the page before the oldest loaded turn.
    void loadOlder();

    // The pure merges, on a copy of the messages.
    static QList<StreamMessage> mergeHistory(const QList<StreamMessage>& current,
                                             const QList<HistoryTurn>& turns);
    static QList<StreamMessage> mergeDesk(const QList<StreamMessage>& current,
                                          const QList<HistoryTurn>& turns);
    // The saved messages put together with what the chat already holds.
    static QList<StreamMessage> mergeLocal(const QList<StreamMessage>& current,
                                           const QList<StreamMessage>& saved);

Q_SIGNALS:
    void changed();
    // Messages from the saved file, the history or the desk joined the chat.
    void merged();

private:
    void readLocal(std::function<void()> then);
    void loadHistory(std::function<void(bool merged)> done);
    void fetch(const QString& query, std::function<void(const std::optional<HistoryReply>&)> done);
    void catchUpDesk();
    void messagesChanged();
    void setLoadingOlder(bool loading);

    ChatRef& m_chat;
    bool m_localLoaded = false;
    bool m_reading = false;
    QList<std::function<void()>> m_afterRead;
    bool m_more = false;
    std::optional<double> m_oldestAt;
    bool m_loadingOlder = false;
    QList<StreamMessage> m_seen;
    quint64 m_save = 0;
};
