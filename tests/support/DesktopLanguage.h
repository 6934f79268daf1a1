#pragma once

#include "support/ScopedEnv.h"

#include <QString>

#include <optional>
#include <string>

// A desktop set to one language, for a scope of the test's own process: our catalogue, Qt's
// default locale and the C library's messages (strerror), whatever the machine running the test is
// set to. The C library's locale is compiled for the test (CompiledLocale.h); English is C.UTF-8.
// Everything is taken back to English at the end. Main thread.
class DesktopLanguage final {
public:
    explicit DesktopLanguage(const QString& language);  // "en", "ru", "es"
    ~DesktopLanguage();
    DesktopLanguage(const DesktopLanguage&) = delete;
    DesktopLanguage& operator=(const DesktopLanguage&) = delete;

    // False when the C library's locale could not be made here (no localedef: package locales);
    // our catalogue and Qt's locale are set all the same.
    bool active() const { return m_active; }

private:
    std::string m_previousMessages;
    std::optional<ScopedEnv> m_path;
    std::optional<ScopedEnv> m_language;
    bool m_active = false;
};
