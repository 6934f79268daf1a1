#pragma once

// Whether this test program was built with AddressSanitizer (the sanitizer build always pairs it
// with UBSan). Some limits a test sets are the sanitizers' to break, not the code's.
#if defined(__has_feature)
inline constexpr bool kBuiltWithSanitizers = __has_feature(address_sanitizer);
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBuiltWithSanitizers = true;
#else
inline constexpr bool kBuiltWithSanitizers = false;
#endif
