#include "base/EnglishMessages.h"

#include <cstring>

std::string englishErrorText(int error)
{
    // The untranslated text, never the desktop's language.
    if (const char* text = ::strerrordesc_np(error)) return text;
    return "Unknown error " + std::to_string(error);
}

namespace {

locale_t cLocale()
{
    // Made once and kept: a locale in use by a thread may not be freed.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

EnglishMessages::EnglishMessages() : m_previous(cLocale() ? ::uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}

EnglishMessages::~EnglishMessages()
{
    if (m_previous) ::uselocale(m_previous);
}
