#pragma once

#include <QLocale>
#include <QString>

// The string catalogue. Every user-visible text is a localisation key ("status.idle",
// "error.modelNotFound %@") looked up with qtTrId in the catalogues compiled into the program.
// Catalogue texts use Qt's %1, %2 … for the values a key takes.
namespace L10n {

// Loads the English catalogue and, on top of it, the one for the locale's language when shipped,
// with Qt's own translations for that language (file dialogs, standard buttons, context menus).
// A text missing from the locale's catalogue falls back to English; a key missing from both
// shows the key itself. Call again to switch language.
void install(const QLocale& locale = QLocale());

QString text(const char* key);

// A size as every window shows one: decimal units with one decimal ("1.6 GB", "2.7 MB"), in the
// default locale's numbers and unit names (English ones inside an EnglishScope).
QString dataSize(qint64 bytes);

// A number as every window shows one: `decimals` places in the default locale's digits and
// decimal sign ("1.5", "1,5"; English inside an EnglishScope).
QString number(double value, int decimals);
// A value with its unit, in the language's way of writing it.
QString seconds(double value, int decimals);      // "1.5s", "1,5 с"
QString times(double value, int decimals);        // a multiple: "1.5x", "1,5×"
QString percent(double percentage);               // whole percent: "70%", "70 %"

// What the errno value `error` means, in the desktop's language as the C library says it
// (English inside an EnglishScope).
QString systemErrorText(int error);

// Error details are made for the log, with the C library's texts in English (englishErrorText);
// where one reaches the screen, those texts read in the desktop's language instead (as they are
// inside an EnglishScope).
QString localisedSystemTexts(QString detail);

// Log lines are English whatever the desktop's language: while one is alive, text(), dataSize()
// and systemErrorText() on this thread answer in English alone.
class EnglishScope {
public:
    EnglishScope();
    ~EnglishScope();
    EnglishScope(const EnglishScope&) = delete;
    EnglishScope& operator=(const EnglishScope&) = delete;

private:
    bool m_previous;
};

// An error's description for the log: errorDescription() in English, or logDescription() where
// an error has one (its description names a path, which the log cuts to its last component).
template <typename Error>
QString logText(const Error& error)
{
    const EnglishScope english;
    if constexpr (requires { error.logDescription(); }) return error.logDescription();
    else return error.errorDescription();
}

template <typename... Args>
QString format(const char* key, const Args&... args)
{
    return text(key).arg(args...);
}

}  // namespace L10n
