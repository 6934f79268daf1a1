#pragma once

#include <QList>
#include <QString>

#include <utility>

// A word of a recognised segment (a piece of its text between blanks) with the times whisper.cpp
// estimated for its tokens, in seconds.
struct WhisperWord {
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;

    friend bool operator==(const WhisperWord&, const WhisperWord&) = default;
};

// One recognised stretch of speech: trimmed text (never empty) with its start and end in seconds.
struct WhisperSegment {
    WhisperSegment() = default;
    WhisperSegment(QString text, double startTime, double endTime, QList<WhisperWord> words = {})
        : text(std::move(text)), startTime(startTime), endTime(endTime), words(std::move(words))
    {
    }

    QString text;
    double startTime = 0.0;
    double endTime = 0.0;
    // The words of `text` in order, with their times, when whisper.cpp gave token times; empty
    // otherwise (each word then counts as heard over the whole segment).
    QList<WhisperWord> words;

    // The same speech over the same time: the word times are only an estimate within it.
    friend bool operator==(const WhisperSegment& a, const WhisperSegment& b)
    {
        return a.text == b.text && a.startTime == b.startTime && a.endTime == b.endTime;
    }
};
