#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A self-signed certificate for 127.0.0.1 and localhost, made once per test process, so that the
// fake servers can speak TLS (https, wss) to the real network stack.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    // Made on first use; trusted by every TLS connection of this process from then on.
    static const TestCertificate& shared();
    // A new certificate of its own, trusted by nothing until a test makes it so: a peer whose
    // authority only the user knows.
    static TestCertificate makeUntrusted();
};
