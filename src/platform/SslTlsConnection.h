#pragma once

#include "platform/TlsConnection.h"

#include <memory>

class TlsWire;
struct WireFailure;

// A TlsConnection over Qt's TLS socket (through the network module). The peer is always verified, for the host name it was made
// for; a certificate error ends the connection before anything is sent.
class SslTlsConnection final : public TlsConnection
{
    Q_OBJECT
public:
    SslTlsConnection(QString host, quint16 port, QObject* parent = nullptr);
    ~SslTlsConnection() override;

    void open(OpenCallback done) override;
    void send(const QByteArray& data, SendCallback done) override;
    void receive(qsizetype maximum, ReceiveCallback done) override;
    void cancel() override;

private:
    enum class State
    {
        idle,
        opening,
        open,
        ended,
    };

    void connectWire();
    void encrypted();
    void failed(const WireFailure& failure);
    void disconnected();
    void deliverReceive();
    void finishOpen(const OpenResult& result);

    QString m_host;
    quint16 m_port = 0;
    // Its socket is deleted later, not with us: we may be destroyed from inside one of its signals.
    std::unique_ptr<TlsWire> m_socket;
    State m_state = State::idle;
    OpenCallback m_open;
    ReceiveCallback m_receive;
    qsizetype m_receiveMaximum = 0;
    bool m_atEnd = false;
    std::optional<NetError> m_failure;
};
