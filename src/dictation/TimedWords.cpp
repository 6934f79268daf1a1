#include "dictation/TimedWords.h"

#include "dictation/TranscriptText.h"

#include <algorithm>

namespace TimedWords {
namespace {

QStringList texts(const QList<WhisperWord>& words)
{
    QStringList result;
    result.reserve(words.size());
    for (const WhisperWord& word : words) result.append(word.text);
    return result;
}

// For each of `words`, the index of its match among `timed` (see align); empty without timed words.
QList<qsizetype> matches(const QStringList& words, const QList<WhisperWord>& timed)
{
    QList<qsizetype> result;
    if (timed.isEmpty()) return result;
    qsizetype cursor = 0;
    for (const QString& word : words) {
        qsizetype at = cursor;
        while (at < timed.size() && timed[at].text != word) ++at;
        if (at == timed.size()) at = std::min(cursor, timed.size() - 1);
        result.append(at);
        cursor = at + 1;
    }
    return result;
}

}  // namespace

QList<WhisperWord> wordsOf(const WhisperSegment& segment)
{
    if (!segment.words.isEmpty()) return segment.words;
    QList<WhisperWord> words;
    for (const QString& word : TranscriptText::splitWords(segment.text))
        words.append({word, segment.startTime, segment.endTime});
    return words;
}

WhisperSegment shifted(WhisperSegment segment, double offsetSeconds)
{
    segment.startTime += offsetSeconds;
    segment.endTime += offsetSeconds;
    for (WhisperWord& word : segment.words) {
        word.startTime += offsetSeconds;
        word.endTime += offsetSeconds;
    }
    return segment;
}

QList<WhisperWord> lastWords(const QList<WhisperSegment>& segments, int count)
{
    QList<WhisperWord> result;
    for (auto segment = segments.rbegin(); segment != segments.rend() && result.size() < count; ++segment)
        result = wordsOf(*segment) + result;
    return result.mid(std::max<qsizetype>(0, result.size() - count));
}

QList<WhisperWord> firstWords(const QList<WhisperSegment>& segments, int count)
{
    QList<WhisperWord> result;
    for (auto segment = segments.begin(); segment != segments.end() && result.size() < count; ++segment)
        result += wordsOf(*segment);
    return result.mid(0, count);
}

int repeatedInOverlap(const QList<WhisperWord>& tail, const QList<WhisperWord>& head, double overlapStart,
                      double overlapEnd, bool normalized)
{
    qsizetype heardBefore = tail.size();
    while (heardBefore > 0 && tail[heardBefore - 1].endTime > overlapStart) --heardBefore;
    qsizetype heardAfter = 0;
    while (heardAfter < head.size() && head[heardAfter].startTime < overlapEnd) ++heardAfter;
    return TranscriptText::overlapLength(texts(tail.mid(heardBefore)), texts(head.mid(0, heardAfter)), normalized,
                                         kCompared);
}

void dropLeadingWords(QList<WhisperSegment>& segments, int count)
{
    while (count > 0 && !segments.isEmpty()) {
        WhisperSegment& first = segments.first();
        const QList<WhisperWord> words = wordsOf(first);
        if (words.size() <= count) {
            count -= int(words.size());
            segments.removeFirst();
            continue;
        }
        const QList<WhisperWord> rest = words.mid(count);
        first.text = texts(rest).join(QLatin1Char(' '));
        if (!first.words.isEmpty()) {
            first.words = rest;
            first.startTime = rest.first().startTime;
        }
        count = 0;
    }
}

QString joined(const QList<WhisperSegment>& segments)
{
    QStringList parts;
    parts.reserve(segments.size());
    for (const WhisperSegment& segment : segments) parts.append(segment.text);
    return parts.join(QLatin1Char(' '));
}

QList<WhisperWord> align(const QStringList& words, const QList<WhisperWord>& timed)
{
    QList<WhisperWord> result;
    const QList<qsizetype> at = matches(words, timed);
    for (qsizetype i = 0; i < at.size(); ++i) result.append({words[i], timed[at[i]].startTime, timed[at[i]].endTime});
    return result;
}

QList<WhisperSegment> keepWords(const QList<WhisperSegment>& segments, const QStringList& words)
{
    QList<WhisperWord> timed;
    QList<qsizetype> segmentOf;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        const QList<WhisperWord> own = wordsOf(segments[s]);
        timed += own;
        segmentOf.insert(segmentOf.size(), own.size(), s);
    }
    const QList<qsizetype> at = matches(words, timed);
    QList<QList<WhisperWord>> kept(segments.size());
    for (qsizetype i = 0; i < at.size(); ++i) {
        WhisperWord word = timed[at[i]];
        word.text = words[i];
        kept[segmentOf[at[i]]].append(word);
    }
    QList<WhisperSegment> result;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        if (kept[s].isEmpty()) continue;
        WhisperSegment segment = segments[s];
        segment.text = texts(kept[s]).join(QLatin1Char(' '));
        if (!segment.words.isEmpty()) segment.words = kept[s];
        result.append(std::move(segment));
    }
    return result;
}

}  // namespace TimedWords
