#pragma once

#include "model/TranscriptionSegment.h"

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
QList<TranscriptionWord> wordsOf(const TranscriptionSegment& segment);
// The segment moved `offsetSeconds` later, its words with it.
TranscriptionSegment shifted(TranscriptionSegment segment, double offsetSeconds);
// The last (first) `count` words of `segments`, in order.
QList<TranscriptionWord> lastWords(const QList<TranscriptionSegment>& segments, int count = kCompared);
QList<TranscriptionWord> firstWords(const QList<TranscriptionSegment>& segments, int count = kCompared);

// How many leading words of `head` repeat the last words of `tail` (at most kCompared, compared
// exactly or by TranscriptText::normalizedWord), counting only words that both recognitions heard
// in [overlapStart, overlapEnd): the tail's words ending after its start, the head's words
// starting before its end. Times are on one time line.
int repeatedInOverlap(const QList<TranscriptionWord>& tail, const QList<TranscriptionWord>& head, double overlapStart,
                      double overlapEnd, bool normalized);

// Removes the first `count` words of `segments`: a segment left without words goes, one left
// with some starts at its first remaining word.
void dropLeadingWords(QList<TranscriptionSegment>& segments, int count);

// The segments' texts joined by blanks.
QString joined(const QList<TranscriptionSegment>& segments);

// `words` (the timed words' text after a filter dropped or changed some) each matched to a timed
// word: the next one with the same text, or else the one at the current position. Gives the
// words with the times of their matches; with no timed words, none.
QList<TranscriptionWord> align(const QStringList& words, const QList<TranscriptionWord>& timed);
// The segments holding only `words` (the segments' joined text after such a filter), each word
// in the segment of its match; segments left without words go.
QList<TranscriptionSegment> keepWords(const QList<TranscriptionSegment>& segments, const QStringList& words);

}  // namespace TimedWords
