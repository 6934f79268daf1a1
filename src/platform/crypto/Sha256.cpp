#include "platform/crypto/Sha256.h"

#include "base/RegularFileOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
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
    // A FIFO in a model's place would never end.
    const Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::open(path, O_RDONLY);
    if (!file) return std::nullopt;
    Sha256 digest;
    std::vector<char> piece(1 << 20);
    while (true) {
        const ssize_t n = ::read(file->get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return digest.finishHex();
        digest.update(piece.data(), std::size_t(n));
    }
}

std::string Sha256::ofData(std::string_view data)
{
    Sha256 digest;
    digest.update(data);
    return digest.finishHex();
}
