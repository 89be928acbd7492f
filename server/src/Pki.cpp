/*
 * Creates a private CA and a server certificate with OpenSSL. NewKey makes P-256 keys, NewCert
 * fills the fields both certificates share, AddExtension adds X.509v3 extensions in an issuer's
 * context, and WritePem stores the results. InitPki builds and self-signs the CA, signs the server
 * certificate with the CA key and writes three PEM files; the CA key is freed on return. TOwned
 * with TFree releases every OpenSSL object on every path, including when Check throws halfway.
 */
#include "Pki.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace kx::classroomd {

namespace {
// One deleter with an overload per OpenSSL type, so TOwned<T> picks the matching free function
// from T alone.
struct TFree {
    void operator()(EVP_PKEY* P) const { EVP_PKEY_free(P); }
    void operator()(X509* P) const { X509_free(P); }
    void operator()(BIGNUM* P) const { BN_free(P); }
    void operator()(X509_EXTENSION* P) const { X509_EXTENSION_free(P); }
    void operator()(FILE* P) const { std::fclose(P); }
};
template <typename T> using TOwned = std::unique_ptr<T, TFree>;

void Check(bool AOk, const char* AWhat) {
    if (!AOk) throw std::runtime_error(std::string("init-pki: ") + AWhat + " failed");
}

TOwned<EVP_PKEY> NewKey() {
    TOwned<EVP_PKEY> Key(EVP_EC_gen("P-256"));
    Check(Key != nullptr, "key generation");
    return Key;
}

void AddExtension(X509* ACert, X509* AIssuer, int ANid, const char* AValue) {
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    // The issuer is needed for authorityKeyIdentifier, which copies the issuer's
    // subjectKeyIdentifier. The CA's own subjectKeyIdentifier must therefore exist before a
    // certificate it signs asks for keyid:always.
    X509V3_set_ctx(&Ctx, AIssuer, ACert, nullptr, nullptr, 0);
    TOwned<X509_EXTENSION> Ext(X509V3_EXT_conf_nid(nullptr, &Ctx, ANid, AValue));
    Check(Ext && X509_add_ext(ACert, Ext.get(), -1) == 1, "certificate extension");
}

TOwned<X509> NewCert(EVP_PKEY* AKey, const char* ACommonName, long ADays) {
    TOwned<X509> Cert(X509_new());
    Check(Cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(Cert.get(), 2);
    unsigned char Serial[16];
    Check(RAND_bytes(Serial, sizeof Serial) == 1, "serial number");
    // Clearing the top bit keeps the 128-bit random serial a positive ASN.1 integer.
    Serial[0] &= 0x7f;
    TOwned<BIGNUM> Bn(BN_bin2bn(Serial, sizeof Serial, nullptr));
    Check(Bn && BN_to_ASN1_INTEGER(Bn.get(), X509_get_serialNumber(Cert.get())), "serial number");
    // The certificate is valid from an hour before now, so a client whose clock runs up to an hour
    // behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(Cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Cert.get()), ADays * 86400);
    X509_set_pubkey(Cert.get(), AKey);
    X509_NAME* Name = X509_get_subject_name(Cert.get());
    X509_NAME_add_entry_by_txt(Name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Kordavex classroom"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ACommonName),
                               -1, -1, 0);
    return Cert;
}

void WritePem(const std::filesystem::path& AFile, X509* ACert, EVP_PKEY* AKey) {
    // Key files are created under umask 077 and so are owner-only from the first byte;
    // certificates are created under 022. The process-wide umask is restored right after fopen.
    const mode_t Old = umask(AKey ? 077 : 022);
    TOwned<FILE> F(std::fopen(AFile.c_str(), "w"));
    umask(Old);
    Check(F != nullptr, ("writing " + AFile.string()).c_str());
    if (ACert) Check(PEM_write_X509(F.get(), ACert) == 1, "writing a certificate");
    if (AKey) {
        Check(PEM_write_PrivateKey(F.get(), AKey, nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "writing a key");
        // fopen keeps the mode of a file that already exists, so the key file is set to 0600
        // explicitly as well.
        fchmod(fileno(F.get()), 0600);
    }
}
} // namespace

void InitPki(const std::string& ADir) {
    const std::filesystem::path Dir(ADir);
    std::filesystem::create_directories(Dir);

    auto CaKey = NewKey();
    auto Ca = NewCert(CaKey.get(), "Kordavex classroom private CA", 3650);
    X509_set_issuer_name(Ca.get(), X509_get_subject_name(Ca.get()));
    // pathlen:0 lets this CA sign end-entity certificates only, not further CAs.
    AddExtension(Ca.get(), Ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(Ca.get(), Ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(Ca.get(), Ca.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(Ca.get(), CaKey.get(), EVP_sha256()) > 0, "signing the CA");

    auto ServerKey = NewKey();
    // The server certificate lasts 825 days, against 3650 for the CA.
    auto Server = NewCert(ServerKey.get(), "localhost", 825);
    X509_set_issuer_name(Server.get(), X509_get_subject_name(Ca.get()));
    AddExtension(Server.get(), Ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(Server.get(), Ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(Server.get(), Ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(Server.get(), Ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(Server.get(), Ca.get(), NID_subject_key_identifier, "hash");
    AddExtension(Server.get(), Ca.get(), NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers every extension added before it.
    Check(X509_sign(Server.get(), CaKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    // Only the CA certificate is written. Its key ends with CaKey's scope, so nothing more can be
    // signed by this CA.
    WritePem(Dir / "ca.pem", Ca.get(), nullptr);
    WritePem(Dir / "server.pem", Server.get(), nullptr);
    WritePem(Dir / "server.key", nullptr, ServerKey.get());
}

} // namespace kx::classroomd
