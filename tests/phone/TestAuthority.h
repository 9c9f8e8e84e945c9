#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// A certificate authority made for one test run, and a server certificate it signed for
// 127.0.0.1 and localhost: test servers present the server certificate, and a client verifies it
// only once the test trusts the authority, exactly as a client trusts a real one.
struct TestAuthority
{
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
    // The server certificate and key as PEM, for servers that read files.
    QByteArray serverPem;
    QByteArray serverKeyPem;

    // Made once per process and name; different names are different authorities.
    static const TestAuthority& named(const char* name);
};

// Trusts an authority in the process's default TLS configuration for its lifetime.
class ScopedTrust
{
public:
    explicit ScopedTrust(const TestAuthority& authority);
    ~ScopedTrust();

private:
    QSslConfiguration m_saved;
};
