#pragma once

#include "core/ModelOption.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class ChatAlert;
class ChatRef;

// The last control of the chat controls strip: the model the chat uses, and the models it may
// switch to, grouped Claude first and Grok second. A chat of a home base switches by a request that
// carries its transcript, so an agent of the other kind can take the chat over; a phone-alone chat
// switches its phone agent. No busy state: a second choice while one runs starts a second switch,
// and the answer that arrives last decides.
class ModelMenuModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{10'000};

    explicit ModelMenuModel(ChatRef& chat, QObject* parent = nullptr);

    // The chat's model label, else the name of its kind.
    QString labelText() const;
    QString accessibleName() const;
    bool isEnabled() const;
    // The options listed under "Claude" and under "Grok"; an option without a kind belongs to the
    // chat's own kind, one of any other kind is listed nowhere.
    QList<ModelOption> section(const QString& kind) const;
    bool isCurrent(const ModelOption& option) const;
    void switchModel(const ModelOption& option);

    ChatAlert& modelError() const { return *m_modelError; }

    // The cap of the label's width: 143 while the width is not known, 52 while the open strip
    // would be narrower than 200, else barWidth − 250 but at least 52.
    static qreal labelCap(qreal barWidth);

Q_SIGNALS:
    void changed();

private:
    ChatRef& m_chat;
    ChatAlert* m_modelError = nullptr;
};
