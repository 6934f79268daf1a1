#pragma once

#include "base/CancelFlag.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WhisperTranscript.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Recognition of sound of any length with whisper's 30 s window, shared by the final
// re-transcription of a dictation and by file transcription: up to 30 s is recognised in one
// call; longer sound in 30 s windows starting every 29 s, so neighbours share one second. The
// segments are moved onto the sound's time line, dropping what the overlap repeats; the text is
// the kept segments read in order, cleared of whisper's hallucinations (TranscriptText).
namespace WindowedRecognition {

constexpr qsizetype sampleRate = 16000;
constexpr qsizetype windowSamples = 480000;  // 30 s, the largest sound recognised in one call
constexpr qsizetype stepSamples = 464000;    // 29 s

// Samples [begin, end) of the sound.
struct Window {
    qsizetype begin = 0;
    qsizetype end = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

// The windows covering `count` samples: one when count <= windowSamples (none for 0).
QList<Window> plan(qsizetype count);

// Appends the segments of the window that starts `offsetSeconds` into the sound, moved by that
// offset, keeping only those that end later than the last segment kept so far, and without the
// leading words that repeat the kept ones where both were heard in the shared second.
void appendShifted(QList<TranscriptionSegment>& kept, const QList<TranscriptionSegment>& window, double offsetSeconds);

// The windows of a windowed recognition finished so far, for a caller that may stop it and go on
// later (a recognition that gives way to another on the same engine): a call given the same record
// over the same sound starts at the first window not finished. Sound of one window starts over.
struct Done {
    qsizetype windows = 0;
    WhisperTranscript whole;            // their segments on the sound's time line
    std::optional<QString> language;    // asked for, or detected in the first window with words
};

struct Options {
    std::optional<QString> language;  // "ru", "en", "es"; none detects it
    std::optional<QString> prompt;
    WhisperEngine::AudioContext context = WhisperEngine::AudioContext::Full;
    // Raised, it ends the recognition as Aborted: the window under way at whisper.cpp's next
    // check, and no further window starts.
    CancelFlag cancel;
    // Called after each window of a windowed recognition with the fraction done; a single call
    // reports nothing.
    std::function<void(double fraction)> onProgress;
    // Called while a window is recognised and at its end, a single call's included, with the
    // fraction of the whole done so far (WhisperEngine::ProgressHandler: on the caller's thread,
    // every WhisperEngine::kProgressTick).
    std::function<void(double fraction)> onPartialProgress;
    // Where the finished windows are kept as each ends, and taken from at the start; none: nowhere.
    std::shared_ptr<Done> done;
};

// Recognises samples [begin, end) of `samples`: the segments, with times in seconds from
// `begin`, and the text, which is always their texts joined by blanks. Fails with the first
// window's error; the windows done are discarded. `samples` must outlive the task.
QCoro::Task<Result<WhisperTranscript, WhisperError>> recognise(std::shared_ptr<WhisperEngine> engine,
                                                               const std::vector<float>& samples, qsizetype begin,
                                                               qsizetype end, Options options);

}  // namespace WindowedRecognition
