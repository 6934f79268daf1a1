#include "dictation/WindowedRecognition.h"

#include "dictation/TimedWords.h"
#include "dictation/TranscriptText.h"

namespace WindowedRecognition {

QList<Window> plan(qsizetype count)
{
    if (count <= 0) return {};
    if (count <= windowSamples) return {Window{0, count}};
    QList<Window> windows;
    windows.reserve((count + stepSamples - 1) / stepSamples);
    for (qsizetype start = 0; start < count; start += stepSamples)
        windows.append(Window{start, std::min(start + windowSamples, count)});
    return windows;
}

void appendShifted(QList<TranscriptionSegment>& kept, const QList<TranscriptionSegment>& window, double offsetSeconds)
{
    QList<TranscriptionSegment> next;
    for (const TranscriptionSegment& segment : window) {
        TranscriptionSegment moved = TimedWords::shifted(segment, offsetSeconds);
        // A segment ending no later than the last one kept was already heard in the overlap.
        if (!kept.isEmpty() && moved.endTime <= kept.last().endTime) continue;
        next.append(std::move(moved));
    }
    // The window begins with the last second of the one before: words both heard there and that
    // the previous window ended with were said once. The same words said elsewhere are kept.
    const double overlapEnd = offsetSeconds + double(windowSamples - stepSamples) / double(sampleRate);
    const int repeated = TimedWords::repeatedInOverlap(TimedWords::lastWords(kept), TimedWords::firstWords(next),
                                                       offsetSeconds, overlapEnd, false);
    TimedWords::dropLeadingWords(next, repeated);
    kept += next;
}

namespace {

// The transcript cleared of whisper's hallucinations: the text, and segments holding just its words.
WhisperTranscript filtered(WhisperTranscript transcript)
{
    const QString text = TranscriptText::filterHallucinations(TimedWords::joined(transcript.segments));
    transcript.segments = TimedWords::keepWords(transcript.segments, TranscriptText::splitWords(text));
    transcript.text = TimedWords::joined(transcript.segments);
    return transcript;
}

// A window's progress as a fraction of the whole.
WhisperEngine::ProgressHandler forWindow(const std::function<void(double)>& handler, qsizetype index, qsizetype count)
{
    if (!handler) return {};
    return [handler, index, count](double fraction) { handler((double(index) + fraction) / double(count)); };
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> run(std::shared_ptr<WhisperEngine> engine,
                                                         const std::vector<float>& samples, qsizetype begin,
                                                         qsizetype end, Options options)
{
    const QList<Window> windows = plan(end - begin);
    if (windows.size() <= 1) {
        std::vector<float> stretch(samples.begin() + begin, samples.begin() + end);
        WhisperEngine::ProgressHandler onProgress = forWindow(options.onPartialProgress, 0, 1);
        auto recognition = engine->transcribeWithSegments(std::move(stretch), options.language, options.prompt,
                                                          options.context, std::move(onProgress), options.cancel);
        Result<WhisperTranscript, WhisperError> single = co_await std::move(recognition);
        if (!single) co_return unexpected(single.error());
        co_return filtered(std::move(*single));
    }

    WhisperTranscript whole;
    qsizetype first = 0;
    if (const std::shared_ptr<Done>& done = options.done; done && done->windows > 0 && done->windows < windows.size()) {
        first = done->windows;
        whole = done->whole;
        options.language = done->language;
    }
    for (qsizetype i = first; i < windows.size(); ++i) {
        if (options.cancel.isCancelled())
            co_return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});
        const Window window = windows[i];
        std::vector<float> piece(samples.begin() + begin + window.begin, samples.begin() + begin + window.end);
        // A short last window would pay the encoder's whole 30 s for its few seconds (on a CPU
        // an extra full pass per file); its context is fitted to its length instead.
        const WhisperEngine::AudioContext context =
            window.end - window.begin < windowSamples ? WhisperEngine::AudioContext::Fitted : options.context;
        // Named first: the GCC 12 coroutine rule (README).
        WhisperEngine::ProgressHandler onProgress = forWindow(options.onPartialProgress, i, windows.size());
        auto recognition = engine->transcribeWithSegments(std::move(piece), options.language, options.prompt, context,
                                                          std::move(onProgress), options.cancel);
        Result<WhisperTranscript, WhisperError> part = co_await std::move(recognition);
        if (!part) co_return unexpected(part.error());
        // As whisper.cpp does over one long input: the language is detected once, in the first
        // window that has words, which also spares every later window the detection's encoder run.
        if (!options.language && !part->text.isEmpty() && !part->language.isEmpty()) options.language = part->language;
        if (whole.language.isEmpty()) whole.language = part->language;
        appendShifted(whole.segments, part->segments, double(window.begin) / double(sampleRate));
        if (options.done) *options.done = Done{i + 1, whole, options.language};
        if (options.onProgress) options.onProgress(double(i + 1) / double(windows.size()));
    }
    co_return filtered(std::move(whole));
}

}  // namespace

QCoro::Task<Result<WhisperTranscript, WhisperError>> recognise(std::shared_ptr<WhisperEngine> engine,
                                                               const std::vector<float>& samples, qsizetype begin,
                                                               qsizetype end, Options options)
{
    return run(std::move(engine), samples, begin, end, std::move(options));
}

}  // namespace WindowedRecognition
