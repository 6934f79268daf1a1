#pragma once

#include <locale.h>

#include <string>

// Log lines are English whatever the desktop's language, and so are the texts the C library and
// the libraries that translate through gettext (libpulse, …) hand us for them. The screen gets the
// desktop's language from the same calls made outside this scope.

// What the errno value `error` means, in English ("No space left on device").
std::string englishErrorText(int error);

// While alive, this thread's C locale is "C": gettext-translated messages (strerror, pa_strerror,
// …) come in English, since gettext ignores LANGUAGE under the C locale. Other threads keep theirs.
class EnglishMessages final {
public:
    EnglishMessages();
    ~EnglishMessages();
    EnglishMessages(const EnglishMessages&) = delete;
    EnglishMessages& operator=(const EnglishMessages&) = delete;

private:
    locale_t m_previous;
};
