#include "platform/crypto/Sha256.h"

#include <cstdio>
#include <vector>

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    // Only allocation can fail here; a null context then makes every later call a no-op digest of
    // nothing, which the caller's comparison rejects.
    if (m_context) EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size)
{
    if (m_context && size > 0) EVP_DigestUpdate(m_context.get(), data, size);
}

std::string Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_context || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0f]);
    }
    return hex;
}

std::optional<std::string> Sha256::ofFile(const std::filesystem::path& path)
{
    UniqueCPtr<std::FILE, std::fclose> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    Sha256 digest;
    std::vector<char> piece(1 << 20);
    while (true) {
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), file.get());
        digest.update(piece.data(), n);
        if (n < piece.size()) break;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return digest.finishHex();
}

std::string Sha256::ofData(std::string_view data)
{
    Sha256 digest;
    digest.update(data);
    return digest.finishHex();
}
