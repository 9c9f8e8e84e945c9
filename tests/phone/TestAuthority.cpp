#include "TestAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// Gives empty bytes if the write fails. The data pointer belongs to the BIO, so the bytes are
// copied before it is freed on return.
QByteArray pemOf(const std::function<int(BIO*)>& write)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// The result has no issuer and no signature yet; the caller adds both.
Owned<X509, X509_free> certificate(EVP_PKEY* key, const char* commonName, long serial)
{
    Owned<X509, X509_free> cert(X509_new());
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from a day ago until a day from now, 86400 seconds each way.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

// The fields are filled after both certificates are signed, so a failure before that returns an
// empty authority.
TestAuthority make(const std::string& name)
{
    TestAuthority out;
    Owned<EVP_PKEY, EVP_PKEY_free> caKey(EVP_EC_gen("P-256"));
    Owned<EVP_PKEY, EVP_PKEY_free> serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey)
        return out;
    const std::string caName = "Dunmere test authority " + name;
    Owned<X509, X509_free> ca = certificate(caKey.get(), caName.c_str(), 1);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    // Extensions come before the signature, because it covers them.
    if (!addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
        return out;

    Owned<X509, X509_free> server = certificate(serverKey.get(), "127.0.0.1", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    // Clients compare the address they dial with these alternative names, so the IP entry is
    // needed besides the common name.
    if (!addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0)
        return out;

    out.authority = QSslCertificate(pemOf([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); }));
    out.serverPem = pemOf([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    out.serverKeyPem = pemOf([&](BIO* b) {
        // No cipher is given, so the key is written unencrypted and can be read back without a
        // passphrase.
        return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    out.server = QSslCertificate(out.serverPem);
    out.serverKey = QSslKey(out.serverKeyPem, QSsl::Ec);
    return out;
}

} // namespace

const TestAuthority& TestAuthority::named(const char* name)
{
    // Map entries stay in place as others are added, so references returned earlier remain valid.
    static std::map<std::string, TestAuthority> made;
    auto it = made.find(name);
    if (it == made.end())
        it = made.emplace(name, make(name)).first;
    return it->second;
}

ScopedTrust::ScopedTrust(const TestAuthority& authority) : m_saved(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration config = m_saved;
    config.addCaCertificate(authority.authority);
    QSslConfiguration::setDefaultConfiguration(config);
}

ScopedTrust::~ScopedTrust()
{
    // Puts back the whole saved configuration, so nested scopes must end in reverse order.
    QSslConfiguration::setDefaultConfiguration(m_saved);
}
