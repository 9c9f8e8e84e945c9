#pragma once

#include "platform/WidgetCenter.h"

// Sends each reload as one short message to the widget host's local socket, without waiting.
// When no widget host runs, the message goes nowhere and nothing else happens.
class LocalWidgetCenter final : public WidgetCenter
{
    Q_OBJECT
public:
    // The socket name defaults to serverName().
    explicit LocalWidgetCenter(QString name = {}, QObject* parent = nullptr);

    void reloadAllTimelines() override;
    void reloadTimelines(const QString& kind) override;

private:
    void send(const std::optional<QByteArray>& message);

    QString m_name;
};
