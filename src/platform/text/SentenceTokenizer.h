#pragma once

#include <QString>
#include <QStringList>

// Cuts text into sentences with ICU's sentence rules. Stateless and safe from any thread.
namespace SentenceTokenizer {

// The sentences in order, untrimmed, covering the whole text. `languageCode` ("en", "ru") picks
// the locale's rules; empty uses the root rules. A text ICU can't handle is one sentence.
QStringList sentences(const QString& text, const QString& languageCode = {});

}  // namespace SentenceTokenizer
