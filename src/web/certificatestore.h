#pragma once

#include <curl/curl.h>

typedef struct x509_store_st X509_STORE;

// The certificates a client trusts, loaded once, when its first TLS connection opens, and shared
// by every connection after it: the system's certificate folder, or what SSL_CERT_FILE and
// SSL_CERT_DIR name (OpenSSL's convention). libcurl would otherwise build a fresh store for each
// new connection and read the issuers' files again for every handshake.
class CertificateStore {
public:
    CertificateStore();
    ~CertificateStore();
    CertificateStore(const CertificateStore &) = delete;
    CertificateStore &operator=(const CertificateStore &) = delete;

    // Makes the transfer's connections check certificates against this store.
    void use(CURL *easy);

private:
    static CURLcode install(CURL *, void *sslContext, void *self);
    X509_STORE *store();

    X509_STORE *m_store = nullptr;
};
