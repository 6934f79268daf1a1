#pragma once

#include "dictation/WhisperSegment.h"

#include <QList>
#include <QString>
#include <QStringList>

// Words with the times they were heard at: how two recognitions of audio that overlaps (the
// windows of a long recognition, the chunks of live dictation) tell words said once and heard by
// both from words said twice. Only words both heard in the shared stretch can be one utterance.
namespace TimedWords {

// Most words compared where two recognitions meet.
constexpr int kCompared = 10;

// The words of the segment with their times; without word times each spans the whole segment.
QList<WhisperWord> wordsOf(const WhisperSegment& segment);
// The segment moved `offsetSeconds` later, its words with it.
WhisperSegment shifted(WhisperSegment segment, double offsetSeconds);
// The last (first) `count` words of `segments`, in order.
QList<WhisperWord> lastWords(const QList<WhisperSegment>& segments, int count = kCompared);
QList<WhisperWord> firstWords(const QList<WhisperSegment>& segments, int count = kCompared);

// How many leading words of `head` repeat the last words of `tail` (at most kCompared, compared
// exactly or by TranscriptText::normalizedWord), counting only words that both recognitions heard
// in [overlapStart, overlapEnd): the tail's words ending after its start, the head's words
// starting before its end. Times are on one time line.
int repeatedInOverlap(const QList<WhisperWord>& tail, const QList<WhisperWord>& head, double overlapStart,
                      double overlapEnd, bool normalized);

// Removes the first `count` words of `segments`: a segment left without words goes, one left
// with some starts at its first remaining word.
void dropLeadingWords(QList<WhisperSegment>& segments, int count);

// The segments' texts joined by blanks.
QString joined(const QList<WhisperSegment>& segments);

// `words` (the timed words' text after a filter dropped or changed some) each matched to a timed
// word: the next one with the same text, or else the one at the current position. Gives the
// words with the times of their matches; with no timed words, none.
QList<WhisperWord> align(const QStringList& words, const QList<WhisperWord>& timed);
// The segments holding only `words` (the segments' joined text after such a filter), each word
// in the segment of its match; segments left without words go.
QList<WhisperSegment> keepWords(const QList<WhisperSegment>& segments, const QStringList& words);

}  // namespace TimedWords
