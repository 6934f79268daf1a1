/*
 * Splits a text at the sentence boundaries ICU finds, returning the whole text as one piece when
 * no iterator can be made.
 */
#include "platform/text/SentenceTokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace SentenceTokenizer {

QStringList sentences(const QString& text, const QString& languageCode)
{
    if (text.isEmpty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = languageCode.isEmpty() ? icu::Locale::getRoot() : icu::Locale(languageCode.toLatin1().constData());
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(locale, status));
    if (U_FAILURE(status) || !iterator) return {text};
    // ICU and QString both count UTF-16 units, so the boundaries index text directly; the iterator
    // refers to this string without copying it, so it must outlive the loop.
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    iterator->setText(unicode);
    QStringList result;
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        result.append(text.mid(start, end - start));
    return result;
}

}  // namespace SentenceTokenizer
