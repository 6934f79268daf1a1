#pragma once

#include "dictation/PromptBudget.h"
#include "model/TranscriptionSegment.h"
#include "model/DictionaryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Text helpers shared by the recognition engine, the streaming pipeline and the final
// re-transcription. Letters, digits and case follow Unicode (ICU) for every script.
namespace TranscriptText {

// Splits at blanks (U+0020), dropping empty pieces.
QStringList splitWords(const QString& text);

// Keeps at most two of each run of words equal ignoring case, then removes the phrases Whisper
// invents over silence ("Субтитры", "Редактор субтитров", …) where they stand as whole words.
QString filterHallucinations(const QString& text);

// The recogniser's prompt: a sample sentence in the language ("ru", "en"), then the dictionary's
// terms joined by ", "; none when there is neither. Terms are taken in order while the prompt
// stays within `budget`, so the first term that doesn't fit ends the list; the cost follows what
// fits, not the dictionary's size.
std::optional<QString> buildInitialPrompt(const std::optional<QString>& language, const QStringList& promptTerms,
                                          const PromptBudget& budget);

// How long the dictionary's replacements may make a text of `length` characters (UTF-16 units):
// 16 times its length plus 8,192, and never more than 1,048,576 (1 Mi) characters, unless the text
// itself is longer. Entries that feed each other ("a" → "b b", "b" → "c c", …) or one whose `to` is
// huge would otherwise turn a few spoken words into millions of characters.
inline constexpr qsizetype kReplacementGrowth = 16;
inline constexpr qsizetype kReplacementAllowance = 8192;
inline constexpr qsizetype kReplacementCap = qsizetype(1) << 20;
qsizetype replacementBound(qsizetype length);

struct Replaced {
    QString text;
    // The entry (an index into the replacements) whose output would have passed the bound. It and
    // every entry after it were not applied: `text` is what the entries before it made.
    std::optional<qsizetype> cutAt;
};

// Each replacement in order, on the result of the one before: whole-word occurrences of `from`,
// compared ignoring case, become `to`. An empty `from` is skipped. The output is checked against
// `limit` (at least the text's own length) as it is built, so an entry that would pass it stops
// before the cost.
Replaced applyReplacements(const QString& text, const QList<DictionaryEntry>& replacements,
                           std::optional<qsizetype> limit = std::nullopt);

// applyReplacements, then cleanupTranscript: how recognised text becomes the text the user gets.
// The first entry cut (when `cut` holds none yet) is kept in `cut`, and logged.
QString polish(const QString& text, const QList<DictionaryEntry>& replacements, std::optional<DictionaryEntry>& cut,
               std::optional<qsizetype> limit = std::nullopt);

// Trims, collapses runs of blanks and capitalises the first letter and the first letter after
// each sentence end (".", "!" or "?" followed by whitespace), so "3.5" and "example.com" keep
// their case.
QString cleanupTranscript(const QString& text);

// Lower case, keeping only letters, combining marks and numbers: how two recognitions of the same
// word are compared.
QString normalizedWord(const QString& word);

// The largest j (at most `limit`) such that the last j words of `tail` equal the first j words of
// `head`; compared exactly, or by normalizedWord when `normalized` is set.
int overlapLength(const QStringList& tail, const QStringList& head, bool normalized, int limit = 10);

// What the dictionary's replacements and the clean-up make of a text told in timed segments:
// each segment replaced by itself, then cleaned as part of the whole (a sentence that goes on in
// the next segment doesn't start a capital there). Segments left empty go; joined by blanks, the
// texts give cleanupTranscript of the joined replaced texts.
// Each segment's replacements are bounded as applyReplacements bounds them.
QList<TranscriptionSegment> polishSegments(const QList<TranscriptionSegment>& segments,
                                           const QList<DictionaryEntry>& replacements);

}  // namespace TranscriptText
