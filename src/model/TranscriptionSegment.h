#pragma once

#include <QList>
#include <QString>

#include <utility>

// A word of a recognised segment (a piece of its text between blanks) with the times the
// recogniser estimated for it, in seconds.
struct TranscriptionWord {
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;

    friend bool operator==(const TranscriptionWord&, const TranscriptionWord&) = default;
};

// One timed piece of recognised speech: trimmed text (never empty) with its start and end in
// seconds from the start of the sound (of a dictation, a recognition window or a media file).
struct TranscriptionSegment {
    TranscriptionSegment() = default;
    TranscriptionSegment(QString text, double startTime, double endTime, QList<TranscriptionWord> words = {})
        : text(std::move(text)), startTime(startTime), endTime(endTime), words(std::move(words))
    {
    }

    QString text;
    double startTime = 0.0;
    double endTime = 0.0;
    // The words of `text` in order, with their times, when the recogniser gave token times; empty
    // otherwise (each word then counts as heard over the whole segment) and once the text was
    // rewritten (a file's result, a translation).
    QList<TranscriptionWord> words;

    // The same speech over the same time: the word times are only an estimate within it.
    friend bool operator==(const TranscriptionSegment& a, const TranscriptionSegment& b)
    {
        return a.text == b.text && a.startTime == b.startTime && a.endTime == b.endTime;
    }
};

// "[start - end] text" per segment, joined by line feeds, no line feed after the last.
QString timedLines(const QList<TranscriptionSegment>& segments);
