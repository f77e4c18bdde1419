/*
 * Builds a throw-away test PKI with OpenSSL: a self-signed P-256 CA and a server certificate
 * signed by it, written as PEM files into a fresh temp folder that the destructor deletes. MakeKey
 * and MakeCert create keys and certificates, AddExtension attaches v3 extensions, and WritePem
 * stores them. Every OpenSSL or file failure goes through Check and throws std::runtime_error, so
 * the constructor either finishes or throws.
 */
#include "BackendCerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace yqbackend {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The message names the failed step, e.g. "test certificate: signing".
void Check(bool ok, const char *what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

KeyPtr MakeKey() {
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const std::string &value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // For a self-signed certificate issuer and subject are the same object, so "hash" derives the
    // key identifier from its own key; for the server, "keyid" takes the CA's subject key
    // identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    // -1 appends the extension; the certificate keeps its own copy, so ext is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr MakeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial) {
    CertPtr cert(X509_new(), &X509_free);
    Check(cert != nullptr, "allocation");
    // Version value 2 means X.509 v3, the version that carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until seven days ahead, so a small clock difference does not make it
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Yq Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject and it is
    // signed with its own key below.
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer != nullptr ? issuer : cert.get();
    if (issuer == nullptr) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void WritePem(const std::string &path, X509 *cert, EVP_PKEY *key) {
    // The unique_ptr closes the file on every path, including a throw from Check.
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "wb"), &fclose);
    Check(file != nullptr, "file");
    if (cert != nullptr) {
        Check(PEM_write_X509(file.get(), cert) == 1, "write certificate");
    }
    if (key != nullptr) {
        // The key is written unencrypted: no cipher and no passphrase.
        Check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    }
}

std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yqcerts-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer and creates the directory, so
    // pattern ends up as the folder's path.
    Check(mkdtemp(pattern.data()) != nullptr, "folder");
    return pattern;
}

} // namespace

BackendCerts::BackendCerts(const std::vector<std::string> &extraNames) : m_folder(MakeFolder()) {
    KeyPtr caKey = MakeKey();
    CertPtr ca = MakeCert(caKey.get(), "Yq Test CA", nullptr, nullptr, 1);
    KeyPtr serverKey = MakeKey();
    CertPtr server = MakeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 2);
    std::string names = "DNS:localhost,DNS:*.yq.localhost,IP:127.0.0.1";
    for (const std::string &name : extraNames) {
        names += ",DNS:" + name;
    }
    // The alternative names must be added before signing: sign again afterwards.
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing");

    m_caFile = m_folder + "/ca.pem";
    m_certFile = m_folder + "/server.pem";
    m_keyFile = m_folder + "/server.key";
    WritePem(m_caFile, ca.get(), nullptr);
    WritePem(m_certFile, server.get(), nullptr);
    WritePem(m_keyFile, nullptr, serverKey.get());
}

BackendCerts::~BackendCerts() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ec);
}

} // namespace yqbackend
