/*
 * Builds a short-lived certificate authority and a server certificate signed by it, both with
 * fresh P-256 keys, and loads the latter into a TLS server context. Each stage runs only if the
 * one before succeeded, and cleanup is shared at the end. The authority is written to disk so that
 * clients can be told to trust it; its key stays in memory.
 */
#include "SimCert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace cloudsim {

namespace {

bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is freed here either way.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

X509* NewCert(EVP_PKEY* key, const char* cn, long serial) {
    X509* c = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Starting an hour in the past tolerates a client whose clock is slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 2L * 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)cn, -1, -1, 0);
    return c;
}

}  // namespace

SSL_CTX* MakeServerContext(const std::string& dir, const std::string& bindAddress, std::string& caFile) {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* srvKey = EVP_EC_gen("P-256");
    X509* ca = nullptr;
    X509* srv = nullptr;
    SSL_CTX* ctx = nullptr;
    bool ok = caKey && srvKey;
    if (ok) {
        ca = NewCert(caKey, "Cloud Sim Test CA", 1);
        X509_set_issuer_name(ca, X509_get_subject_name(ca));
        ok = AddExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExt(ca, ca, NID_subject_key_identifier, "hash") && X509_sign(ca, caKey, EVP_sha256()) > 0;
    }
    if (ok) {
        srv = NewCert(srvKey, "cloud.test", 2);
        X509_set_issuer_name(srv, X509_get_subject_name(ca));
        std::string san = "IP:" + bindAddress + ",DNS:localhost,DNS:cloud.test";
        // The "keyid" extension copies the authority's subject key identifier, so that one had to
        // be added to the authority first. Signing comes last because it covers the extensions.
        ok = AddExt(srv, ca, NID_subject_alt_name, san.c_str()) &&
             AddExt(srv, ca, NID_basic_constraints, "CA:FALSE") &&
             AddExt(srv, ca, NID_ext_key_usage, "serverAuth") &&
             AddExt(srv, ca, NID_authority_key_identifier, "keyid") && X509_sign(srv, caKey, EVP_sha256()) > 0;
    }
    if (ok) {
        caFile = dir + "/ca.pem";
        FILE* f = std::fopen(caFile.c_str(), "wb");
        ok = f && PEM_write_X509(f, ca) == 1;
        if (f) std::fclose(f);
    }
    if (ok) {
        ctx = SSL_CTX_new(TLS_server_method());
        ok = ctx && SSL_CTX_use_certificate(ctx, srv) == 1 && SSL_CTX_use_PrivateKey(ctx, srvKey) == 1 &&
             SSL_CTX_check_private_key(ctx) == 1;
        if (!ok && ctx) {
            SSL_CTX_free(ctx);
            ctx = nullptr;
        }
    }
    // The context holds its own references to the certificate and key, and the free functions
    // accept null, so this serves success and failure alike.
    X509_free(ca);
    X509_free(srv);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(srvKey);
    return ctx;
}

}  // namespace cloudsim
