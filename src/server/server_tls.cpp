#include "server/server_tls.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/certificate_fingerprint.h"
#include "platform/settings_store.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCertificateFile = "server-certificate.pem";
constexpr const char* kKeyFile = "server-key.pem";

void logTlsError(const std::string& what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "";
    if (code) ERR_error_string_n(code, text, sizeof text);
    logWrite(LOG_ERROR, QV_HERE, __LINE__, what + (code ? std::string(": ") + text : std::string()));
}

// Writes the PEM file, created with the mode given (the key: the user only).
bool writePem(const fs::path& path, mode_t mode, const std::function<int(FILE*)>& write) {
    const fs::path temporary = path.string() + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return false;
    }
    bool ok = write(f) == 1;
    ok = std::fflush(f) == 0 && ::fsync(fd) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temporary, path, ec);
    else fs::remove(temporary, ec);
    return ok && !ec;
}

bool makeIdentity(const fs::path& folder) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        X509_set_version(certificate, 2);
        unsigned char serial[16];
        FILE* random = std::fopen("/dev/urandom", "rb");
        ok = random && std::fread(serial, 1, sizeof serial, random) == sizeof serial;
        if (random) std::fclose(random);
        serial[0] &= 0x7F;
        BIGNUM* number = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
        ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
        BN_free(number);
    }
    if (ok) {
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60L * 60 * 24);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 60L * 60 * 24 * 3650);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("QVServer"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        ok = X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    ok = ok && writePem(folder / kKeyFile, 0600, [&](FILE* f) {
             return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
         });
    ok = ok && writePem(folder / kCertificateFile, 0644, [&](FILE* f) { return PEM_write_X509(f, certificate); });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

ServerTls::~ServerTls() {
    if (context_) SSL_CTX_free(context_);
}

fs::path ServerTls::userFolder() { return platform::SettingsStore::userStorePath().parent_path(); }

std::shared_ptr<ServerTls> ServerTls::load(const fs::path& folder) {
    const fs::path certificateFile = folder / kCertificateFile;
    const fs::path keyFile = folder / kKeyFile;
    std::error_code ec;
    if (!fs::exists(certificateFile, ec) || !fs::exists(keyFile, ec)) {
        if (!makeIdentity(folder)) {
            logTlsError("The server's certificate cannot be made in " + folder.string());
            return nullptr;
        }
        logWrite(LOG_INFO, QV_HERE, __LINE__, "Made the server's certificate in " + folder.string());
    }
    std::shared_ptr<ServerTls> tls(new ServerTls());
    tls->context_ = SSL_CTX_new(TLS_server_method());
    if (!tls->context_) {
        logTlsError("No TLS context");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(tls->context_, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(tls->context_, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls->context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls->context_) != 1) {
        logTlsError("The server's certificate in " + folder.string() + " cannot be used");
        return nullptr;
    }
    X509* certificate = SSL_CTX_get0_certificate(tls->context_);
    unsigned char* der = nullptr;
    int length = certificate ? i2d_X509(certificate, &der) : 0;
    if (length > 0) tls->fingerprint_ = protocol::certificateFingerprint(std::string_view(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "The server's certificate fingerprint: " + tls->fingerprint_);
    return tls;
}
