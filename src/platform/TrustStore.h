#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

class QObject;

// The certificate authorities that TLS connections trust: the system's, plus those the user names
// the way OpenSSL-based programs on Linux take them: SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR
// (folders of PEM files, separated by ':'). A relay or home base with a certificate authority of
// its own is trusted once that authority is in one of them.
namespace TrustStore {

// The certificates the two variables name right now, each in DER, leaving out the system's own
// bundle and folders (trusted anyway); empty when nothing else is named or nothing reads as a PEM
// certificate.
QList<QByteArray> environmentCertificates();

// Adds environmentCertificates() to the process's default TLS configuration beside the system's
// authorities, so every HTTP request and WebSocket made afterwards trusts them. Nothing changes
// when they are empty. Returns how many certificates were added. Reads many files: the app calls
// the background form below.
int addEnvironmentCertificates();

// The same on a worker thread, returning at once. Until it has settled, TLS connections wait for
// it (see whenSettled); when the variables name nothing beyond the system's own places, nothing
// is read and it is settled at once. The app calls this at start.
void addEnvironmentCertificatesInBackground();

// Whether TLS connections may start: no background addition is running.
bool isSettled();
// Runs done on the main thread once settled (later, never inside the call), only while context
// lives.
void whenSettled(QObject* context, std::function<void()> done);

} // namespace TrustStore
