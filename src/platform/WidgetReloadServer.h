#pragma once

#include <QObject>
#include <QString>

class UnixSocketServer;

// The widget host's end of WidgetCenter: listens on the per-user socket and turns each message
// into a reload signal. Malformed or oversized messages are dropped.
class WidgetReloadServer : public QObject
{
    Q_OBJECT
public:
    // The socket name defaults to WidgetCenter::serverName().
    explicit WidgetReloadServer(QString name = {}, QObject* parent = nullptr);
    ~WidgetReloadServer() override;

    // Starts listening. False when another widget host already listens under the name, or the
    // socket cannot be made.
    bool listen();
    bool isListening() const;

Q_SIGNALS:
    void reloadAllRequested();
    void reloadRequested(const QString& kind);

private:
    void receive(const QByteArray& line);

    QString m_name;
    UnixSocketServer* m_server;
};
