/*
 * Builds names without touching any file: stem() reads the clock, and numbered() only extends its
 * result, so retries on one stem share a timestamp.
 */
#include "base/AsideName.h"

#include <cstdio>
#include <ctime>

namespace AsideName {

std::string stem(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    char stamp[32] = {};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return path + ".invalid-" + stamp;
}

std::string numbered(const std::string& stem, int attempt)
{
    if (attempt == 0) return stem;
    char suffix[16] = {};
    // Attempt 7 appends "-07"; attempt 0 has already returned the bare stem.
    std::snprintf(suffix, sizeof suffix, "-%02d", attempt);
    return stem + suffix;
}

}  // namespace AsideName
