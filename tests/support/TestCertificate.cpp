/*
 * Makes self-signed P-256 certificates in memory with OpenSSL and hands them to Qt as PEM text.
 * Both public functions build through makeCertificate(); shared() also adds its certificate to the
 * default TLS configuration, while makeUntrusted() leaves that configuration alone.
 */
#include "support/TestCertificate.h"

#include <QSslConfiguration>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace {

// The lambda's type is the deleter, so no deleter has to be passed in and each early return frees
// what was made.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

QByteArray pemOf(const std::function<int(BIO*)>& write)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    // The pointer leads into memory the BIO owns, so the bytes are copied before it is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject, because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A self-signed certificate for 127.0.0.1 and localhost under its own name.
TestCertificate makeCertificate(const char* commonName, long serial)
{
    TestCertificate out;
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    if (!key || !cert)
        return out;
    // The field counts from zero: 2 stands for version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one day ago to one day ahead (86400 seconds each way), which leaves room for
    // clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last, because the signature covers the fields and extensions set before it.
    // When a step here fails, the certificate and key returned are null.
    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return out;

    out.certificate = QSslCertificate(pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }));
    out.key =
        QSslKey(pemOf([&](BIO* b) {
                    return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }),
                QSsl::Ec);
    return out;
}

TestCertificate make()
{
    TestCertificate out = makeCertificate("127.0.0.1", 1);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(out.certificate);
    // The default is handed out as a copy, so the added authority takes effect only once it is set
    // back.
    QSslConfiguration::setDefaultConfiguration(config);
    return out;
}

} // namespace

TestCertificate TestCertificate::makeUntrusted()
{
    // A name of its own too: a verifier looks an authority up by its name.
    static long serial = 100;
    // The first certificate gets 101, and the number goes into the name as well, so no two share
    // either.
    ++serial;
    const QByteArray name = "Dunmere test authority " + QByteArray::number(qint64(serial));
    return makeCertificate(name.constData(), serial);
}

const TestCertificate& TestCertificate::shared()
{
    static const TestCertificate certificate = make();
    return certificate;
}
