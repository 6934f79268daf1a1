#pragma once

#include "base/UniqueCPtr.h"

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Streamed SHA-256 over OpenSSL's EVP digest: feed pieces as they arrive, never the whole input
// at once. Not thread-safe; one object per digest.
class Sha256 final {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // The digest as 64 lower-case hexadecimal digits. The object is spent afterwards.
    std::string finishHex();

    // The digest of a whole file, read in 1 MiB pieces; none when it cannot be read or is no regular
    // file.
    static std::optional<std::string> ofFile(const std::filesystem::path& path);
    static std::string ofData(std::string_view data);

private:
    UniqueCPtr<EVP_MD_CTX, EVP_MD_CTX_free> m_context;
};
