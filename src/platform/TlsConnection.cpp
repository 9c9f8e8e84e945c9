#include "platform/TlsConnection.h"

#include "platform/AnswerLater.h"
#include "platform/SslTlsConnection.h"

namespace {
TlsConnection::Factory& factory()
{
    static TlsConnection::Factory maker;
    return maker;
}
} // namespace

TlsConnection::~TlsConnection() = default;

std::unique_ptr<TlsConnection> TlsConnection::make(const QString& host, quint16 port)
{
    if (factory())
        return factory()(host, port);
    return std::make_unique<SslTlsConnection>(host, port);
}

void TlsConnection::setFactory(Factory maker)
{
    factory() = std::move(maker);
}

void TlsConnection::release()
{
    m_released = true;
    deleteLater();
}

void TlsConnection::post(std::function<void()> fn)
{
    answerLater(this, [this, fn = std::move(fn)] {
        if (!m_released)
            fn();
    });
}
