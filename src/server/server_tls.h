#pragma once
// The server's TLS identity: a certificate of its own, made at its first start (self-signed,
// an EC P-256 key, valid for ten years) and kept beside the settings store, its key readable
// by the user only. Workstations know the server by the certificate's fingerprint, which they
// pin at their first connection.

#include <filesystem>
#include <memory>
#include <string>

struct ssl_ctx_st;

class ServerTls {
public:
    ~ServerTls();
    ServerTls(const ServerTls&) = delete;
    ServerTls& operator=(const ServerTls&) = delete;

    // The identity of the folder, made there when it has none; null (and logged) when it can
    // neither be read nor made.
    static std::shared_ptr<ServerTls> load(const std::filesystem::path& folder);
    // The folder of the user's identity: beside the settings store.
    static std::filesystem::path userFolder();

    ssl_ctx_st* context() const { return context_; }
    // The SHA-256 fingerprint of the certificate, as workstations show it.
    const std::string& fingerprint() const { return fingerprint_; }

private:
    ServerTls() = default;
    ssl_ctx_st* context_ = nullptr;
    std::string fingerprint_;
};
