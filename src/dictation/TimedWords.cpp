/*
 * Flattens transcription segments into words with times, compares or edits those words, and folds
 * the result back into segments. Reading goes through wordsOf, so segments with and without word
 * times take the same path; the editing functions write word times back only where a segment had
 * them. One group finds and removes words repeated where two recognitions overlap, the other
 * carries times over to a filtered word list through matches. Nothing is kept between calls.
 */
#include "dictation/TimedWords.h"

#include "dictation/TranscriptText.h"

#include <algorithm>

namespace TimedWords {
namespace {

QStringList texts(const QList<TranscriptionWord>& words)
{
    QStringList result;
    result.reserve(words.size());
    for (const TranscriptionWord& word : words) result.append(word.text);
    return result;
}

// For each of `words`, the index of its match among `timed` (see align); empty without timed words.
QList<qsizetype> matches(const QStringList& words, const QList<TranscriptionWord>& timed)
{
    QList<qsizetype> result;
    if (timed.isEmpty()) return result;
    qsizetype cursor = 0;
    for (const QString& word : words) {
        qsizetype at = cursor;
        while (at < timed.size() && timed[at].text != word) ++at;
        // With no equal text ahead, the word takes the current position: "a X c" against timed "a
        // b c" gives 0, 1, 2. Words past the end all share the last timed word, so the index stays
        // valid.
        if (at == timed.size()) at = std::min(cursor, timed.size() - 1);
        result.append(at);
        // Moving past the match keeps the indices from ever going backwards, and lets a repeated
        // word find its next occurrence rather than the same one.
        cursor = at + 1;
    }
    return result;
}

}  // namespace

QList<TranscriptionWord> wordsOf(const TranscriptionSegment& segment)
{
    if (!segment.words.isEmpty()) return segment.words;
    QList<TranscriptionWord> words;
    for (const QString& word : TranscriptText::splitWords(segment.text))
        words.append({word, segment.startTime, segment.endTime});
    return words;
}

TranscriptionSegment shifted(TranscriptionSegment segment, double offsetSeconds)
{
    segment.startTime += offsetSeconds;
    segment.endTime += offsetSeconds;
    for (TranscriptionWord& word : segment.words) {
        word.startTime += offsetSeconds;
        word.endTime += offsetSeconds;
    }
    return segment;
}

QList<TranscriptionWord> lastWords(const QList<TranscriptionSegment>& segments, int count)
{
    QList<TranscriptionWord> result;
    // Whole segments are prepended until there are enough words, and the surplus is cut from the
    // front afterwards: segments of 7 and 4 words with a count of 10 give 11, of which the first
    // goes.
    for (auto segment = segments.rbegin(); segment != segments.rend() && result.size() < count; ++segment)
        result = wordsOf(*segment) + result;
    return result.mid(std::max<qsizetype>(0, result.size() - count));
}

QList<TranscriptionWord> firstWords(const QList<TranscriptionSegment>& segments, int count)
{
    QList<TranscriptionWord> result;
    for (auto segment = segments.begin(); segment != segments.end() && result.size() < count; ++segment)
        result += wordsOf(*segment);
    return result.mid(0, count);
}

int repeatedInOverlap(const QList<TranscriptionWord>& tail, const QList<TranscriptionWord>& head, double overlapStart,
                      double overlapEnd, bool normalized)
{
    // Both scans stop at the first word outside the overlap, so they rely on words in time order.
    // Where a segment has no word times, its words share one span and count together or not at
    // all.
    qsizetype heardBefore = tail.size();
    while (heardBefore > 0 && tail[heardBefore - 1].endTime > overlapStart) --heardBefore;
    qsizetype heardAfter = 0;
    while (heardAfter < head.size() && head[heardAfter].startTime < overlapEnd) ++heardAfter;
    return TranscriptText::overlapLength(texts(tail.mid(heardBefore)), texts(head.mid(0, heardAfter)), normalized,
                                         kCompared);
}

void dropLeadingWords(QList<TranscriptionSegment>& segments, int count)
{
    while (count > 0 && !segments.isEmpty()) {
        TranscriptionSegment& first = segments.first();
        const QList<TranscriptionWord> words = wordsOf(first);
        // A segment used up entirely goes, and the remainder carries on: dropping 3 from segments
        // of 2 and 4 words removes the first and takes one word from the second.
        if (words.size() <= count) {
            count -= int(words.size());
            segments.removeFirst();
            continue;
        }
        const QList<TranscriptionWord> rest = words.mid(count);
        first.text = texts(rest).join(QLatin1Char(' '));
        // Without word times, the moment the remaining words begin is unknown, so the segment
        // keeps its start.
        if (!first.words.isEmpty()) {
            first.words = rest;
            first.startTime = rest.first().startTime;
        }
        count = 0;
    }
}

QString joined(const QList<TranscriptionSegment>& segments)
{
    QStringList parts;
    parts.reserve(segments.size());
    for (const TranscriptionSegment& segment : segments) parts.append(segment.text);
    return parts.join(QLatin1Char(' '));
}

QList<TranscriptionWord> align(const QStringList& words, const QList<TranscriptionWord>& timed)
{
    QList<TranscriptionWord> result;
    const QList<qsizetype> at = matches(words, timed);
    // The bound is the number of matches, not of words: without timed words there are none, and
    // indexing timed would fail.
    for (qsizetype i = 0; i < at.size(); ++i) result.append({words[i], timed[at[i]].startTime, timed[at[i]].endTime});
    return result;
}

QList<TranscriptionSegment> keepWords(const QList<TranscriptionSegment>& segments, const QStringList& words)
{
    QList<TranscriptionWord> timed;
    QList<qsizetype> segmentOf;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        const QList<TranscriptionWord> own = wordsOf(segments[s]);
        timed += own;
        // Runs parallel to timed: entry i names the segment that timed word i came from, which
        // leads each match back to its segment.
        segmentOf.insert(segmentOf.size(), own.size(), s);
    }
    const QList<qsizetype> at = matches(words, timed);
    QList<QList<TranscriptionWord>> kept(segments.size());
    for (qsizetype i = 0; i < at.size(); ++i) {
        TranscriptionWord word = timed[at[i]];
        word.text = words[i];
        kept[segmentOf[at[i]]].append(word);
    }
    QList<TranscriptionSegment> result;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        if (kept[s].isEmpty()) continue;
        TranscriptionSegment segment = segments[s];
        segment.text = texts(kept[s]).join(QLatin1Char(' '));
        // Word times made up from the segment's span are not stored, so a later wordsOf still
        // splits the text.
        if (!segment.words.isEmpty()) segment.words = kept[s];
        result.append(std::move(segment));
    }
    return result;
}

}  // namespace TimedWords
