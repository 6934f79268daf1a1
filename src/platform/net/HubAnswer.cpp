/*
 * Checks a finished download against the response headers gathered on its way and returns the
 * first mismatch as text, or nothing when all checks pass. A missing header reads as an empty
 * string, which the size and digest checks skip.
 */
#include "platform/net/HubAnswer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string header(const Downloaded& answer, const char* key)
{
    const auto it = answer.headers.find(key);
    return it == answer.headers.end() ? std::string() : it->second;
}

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    // The length test must come first, since std::equal reads as many characters of `text` as the
    // prefix has. Only `text` is lowered, so the prefix must be lower case already.
    return text.size() >= lowerPrefix.size()
           && std::equal(lowerPrefix.begin(), lowerPrefix.end(), text.begin(),
                         [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

// The SHA-256 an ETag carries ("<64 hex>", quoted, maybe weak), in lower case; empty when it
// carries something else (the hub's ETag of a small file is no SHA-256).
std::string etagDigest(std::string etag)
{
    if (etag.starts_with("W/")) etag.erase(0, 2);
    // 64 digits and two quotes make 66 characters, counted after the weak mark is cut; a bare
    // 64-digit value passes as it is.
    if (etag.size() == 66 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, 64);
    const bool isDigest = etag.size() == 64 && std::all_of(etag.begin(), etag.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!isDigest) return {};
    std::transform(etag.begin(), etag.end(), etag.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return etag;
}

}  // namespace

std::optional<std::string> hubAnswerProblem(const Downloaded& answer)
{
    if (startsWithNoCase(header(answer, "content-type"), "text/html")) return std::string("a web page");
    if (const std::string size = header(answer, "x-linked-size"); !size.empty() && size != std::to_string(answer.bytes))
        return std::to_string(answer.bytes) + " bytes where the hub announced " + size;
    if (const std::string digest = etagDigest(header(answer, "x-linked-etag")); !digest.empty() && digest != answer.sha256)
        return std::string("SHA-256 differs from the hub's");
    return std::nullopt;
}
