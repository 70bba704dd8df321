#include "web/certificatestore.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>

namespace {

// Hashed certificates, read one issuer at a time as handshakes need them; the system's bundle
// file would be read whole.
constexpr char systemCertificateFolder[] = "/etc/ssl/certs";

const char *environment(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

CertificateStore::CertificateStore() = default;

CertificateStore::~CertificateStore()
{
    X509_STORE_free(m_store); // connections still open hold references of their own
}

X509_STORE *CertificateStore::store()
{
    if (m_store)
        return m_store;
    m_store = X509_STORE_new();
    const char *file = environment("SSL_CERT_FILE");
    const char *folder = environment("SSL_CERT_DIR");
    if (!file && !folder)
        folder = systemCertificateFolder;
    // A file or folder that cannot be read leaves the store without it: every certificate it
    // would have vouched for then fails to verify, as a request's error says.
    if (file)
        X509_STORE_load_file(m_store, file);
    if (folder)
        X509_STORE_load_path(m_store, folder);
    // As libcurl sets its own stores: our anchors first, and an intermediate we trust is enough.
    X509_STORE_set_flags(m_store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return m_store;
}

void CertificateStore::use(CURL *easy)
{
    // libcurl loads nothing itself; the store goes in as each connection's TLS context is made.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CertificateStore::install);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
}

CURLcode CertificateStore::install(CURL *, void *sslContext, void *self)
{
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(sslContext), static_cast<CertificateStore *>(self)->store());
    return CURLE_OK;
}
