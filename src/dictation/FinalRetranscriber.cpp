/*
 * Recognises a finished recording again, either whole or just in the gaps the live text lacked,
 * and polishes the words with the dictionary. retranscribe() and completeLiveText() hand their
 * arguments to the coroutines run() and complete(), which both send sample ranges through
 * recogniseStretch(). Each coroutine copies the cancel flag and the shared holders before its
 * first wait, and afterwards notes in one of them whether replacements emptied the text.
 * audibleStretches() finds the loud parts of a recording in the same gap form that complete()
 * fills.
 */
#include "dictation/FinalRetranscriber.h"

#include "dictation/TranscriptText.h"
#include "dictation/WindowedRecognition.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFinalRetranscriber, "com.parlanscribe.FinalRetranscriber")

namespace {
// True when `recognised` holds words once cleaned, before any replacement.
bool hasWords(const QString& recognised)
{
    // Cleaning without the dictionary is what lets the callers tell a recognition without words
    // from one whose words the replacements removed.
    return !TranscriptText::cleanupTranscript(recognised).isEmpty();
}
}  // namespace

FinalRetranscriber::FinalRetranscriber() = default;

void FinalRetranscriber::cancel()
{
    // Running coroutines hold copies of this flag, taken at their start, through which the request
    // reaches them.
    m_cancelled.cancel();
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::retranscribe(std::vector<float> samples,
                                                                           std::optional<QString> language,
                                                                           DictionaryConfig dictionary,
                                                                           std::shared_ptr<WhisperEngine> engine,
                                                                           ProgressHandler onProgress,
                                                                           std::optional<QString> detectedLanguage,
                                                                           std::shared_ptr<WindowedRecognition::Done> done)
{
    // A plain function handing named values to the coroutine: the GCC 12 coroutine rule (README).
    return run(std::move(samples), std::move(language), std::move(dictionary), std::move(engine), std::move(onProgress),
               std::move(detectedLanguage), std::move(done));
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::run(std::vector<float> samples,
                                                                  std::optional<QString> language,
                                                                  DictionaryConfig dictionary,
                                                                  std::shared_ptr<WhisperEngine> engine,
                                                                  ProgressHandler onProgress,
                                                                  std::optional<QString> detectedLanguage,
                                                                  std::shared_ptr<WindowedRecognition::Done> done)
{
    // Nothing of `this` is used after the first wait: the owner may drop the re-transcriber.
    const CancelFlag cancelled = m_cancelled;
    const std::shared_ptr<std::optional<DictionaryEntry>> cut = m_replacementCut;
    // Shared ownership gives the assignment after the wait a place to land even when this object
    // is gone.
    const std::shared_ptr<bool> replacedAway = m_replacedAway;
    const auto count = qsizetype(samples.size());
    // At 16 kHz, 480000 samples are logged as 30 seconds.
    qCInfo(lcFinalRetranscriber).noquote()
        << QString::asprintf("Starting retranscription: %lld samples (%fs)", qlonglong(count), double(count) / 16000.0);
    // The prompt follows the requested language alone; the detected one serves only as a fallback
    // for the recognition below.
    const std::optional<QString> prompt =
        TranscriptText::buildInitialPrompt(language, dictionary.promptTerms, engine->promptBudget());
    // The samples go by reference. They are this coroutine's own parameter, so they live in its
    // frame until the awaited recognition is done.
    auto recognised = recogniseStretch(samples, 0, count, language ? language : detectedLanguage, prompt, engine,
                                       WhisperEngine::AudioContext::Full, cancelled, std::move(onProgress), std::move(done));
    Result<QString, WhisperError> text = co_await std::move(recognised);
    if (!text) co_return unexpected(text.error());
    // If "hello" is recognised and an entry replaces it with nothing, the polished text is empty
    // and the holder becomes true. A recognition that held no words also ends empty, but leaves it
    // false.
    QString polished = TranscriptText::polish(*text, dictionary.replacements, *cut);
    *replacedAway = polished.isEmpty() && hasWords(*text);
    co_return polished;
}

// `samples` is a reference held across the wait, so the caller must keep the vector alive and
// unchanged until the task ends. The range counts samples, with `end` exclusive.
QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::recogniseStretch(
    const std::vector<float>& samples, qsizetype begin, qsizetype end, std::optional<QString> language,
    std::optional<QString> prompt, std::shared_ptr<WhisperEngine> engine, WhisperEngine::AudioContext context,
    CancelFlag cancelled, ProgressHandler onProgress, std::shared_ptr<WindowedRecognition::Done> done)
{
    WindowedRecognition::Options options;
    options.done = std::move(done);
    options.language = std::move(language);
    options.prompt = std::move(prompt);
    options.context = context;
    options.cancel = cancelled;
    // Without a handler the option stays unset, as for the gaps complete() recognises.
    if (onProgress) {
        // A cancelled pass has no progress to show; reports already on their way are dropped.
        ProgressHandler report = [cancelled, onProgress = std::move(onProgress)](double fraction) {
            if (!cancelled.isCancelled()) onProgress(fraction);
        };
        options.onPartialProgress = std::move(report);
    }
    auto recognition = WindowedRecognition::recognise(std::move(engine), samples, begin, end, std::move(options));
    Result<WhisperTranscript, WhisperError> transcript = co_await std::move(recognition);
    if (!transcript) co_return unexpected(transcript.error());
    co_return std::move(transcript->text);
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::completeLiveText(TranscriptionPipeline::Finished live,
                                                                               std::optional<QString> language,
                                                                               DictionaryConfig dictionary,
                                                                               std::shared_ptr<WhisperEngine> engine)
{
    // A plain function for the same reason as retranscribe().
    return complete(std::move(live), std::move(language), std::move(dictionary), std::move(engine));
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::complete(TranscriptionPipeline::Finished live,
                                                                       std::optional<QString> language,
                                                                       DictionaryConfig dictionary,
                                                                       std::shared_ptr<WhisperEngine> engine)
{
    const CancelFlag cancelled = m_cancelled;
    const std::shared_ptr<std::optional<DictionaryEntry>> cut = m_replacementCut;
    const std::shared_ptr<bool> replacedAway = m_replacedAway;
    const std::optional<QString> prompt =
        TranscriptText::buildInitialPrompt(language, dictionary.promptTerms, engine->promptBudget());
    // Starts from the live text, which is not polished again: with no gap to fill it is returned
    // as it came.
    QString text = live.text;
    // Remembers that some gap had words the replacements emptied. It counts at the end only when
    // the whole text is empty too.
    bool wordsReplacedAway = false;
    qsizetype recognised = 0;
    // From the last gap to the first, so the offsets of the earlier ones stay where they were.
    for (auto gap = live.gaps.rbegin(); gap != live.gaps.rend(); ++gap) {
        // Checked before each gap. A cancelled pass returns only the error, so pieces already put
        // in are given up.
        if (cancelled.isCancelled()) co_return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});
        // Forces the gap into the recording, with its end never before its start. In a recording
        // of 100000 samples, a gap from 90000 to 120000 becomes 90000 to 100000, and one that
        // starts past the end becomes empty.
        const qsizetype begin = std::clamp<qsizetype>(gap->begin, 0, qsizetype(live.recording.size()));
        const qsizetype end = std::clamp<qsizetype>(gap->end, begin, qsizetype(live.recording.size()));
        // Length is tested first, so a gap at or under the limit is passed over without measuring
        // its loudness. The threshold comes with the live result, so both passes judge silence
        // alike.
        if (end - begin <= TranscriptionPipeline::kTailLimitSamples
            || TranscriptionPipeline::rootMeanSquare(live.recording.data() + begin, end - begin) < live.silenceThreshold)
            continue;
        auto recognition = recogniseStretch(live.recording, begin, end, language ? language : live.detectedLanguage, prompt, engine,
                                            WhisperEngine::AudioContext::Fitted, cancelled, {});
        Result<QString, WhisperError> words = co_await std::move(recognition);
        // One failed gap fails the whole completion: the live text is not returned in its place.
        if (!words) co_return unexpected(words.error());
        // Counts the audio recognised, even where no words come of it, so the log may name seconds
        // that added no text.
        recognised += end - begin;
        const QString piece = TranscriptText::polish(*words, dictionary.replacements, *cut);
        if (piece.isEmpty()) {
            wordsReplacedAway = wordsReplacedAway || hasWords(*words);
            continue;
        }
        // For the text "one three", a gap at offset 4 and the piece "two", the sides are "one" and
        // "three" and the join gives "one two three". The clamp keeps an offset beyond the text at
        // its end.
        const qsizetype at = std::clamp<qsizetype>(gap->textOffset, 0, text.size());
        QStringList parts = {text.left(at).trimmed(), piece, text.mid(at).trimmed()};
        // At the start or end of the text one side is empty; left in, it would add a stray blank
        // to the join.
        parts.removeAll(QString());
        text = parts.join(QLatin1Char(' '));
    }
    if (recognised > 0)
        qCInfo(lcFinalRetranscriber).noquote()
            << QString::asprintf("Recognised %.1f s the live text lacked", double(recognised) / 16000.0);
    *replacedAway = text.isEmpty() && wordsReplacedAway;
    co_return text;
}

std::vector<TranscriptionPipeline::Gap> FinalRetranscriber::audibleStretches(const std::vector<float>& recording,
                                                                             float silenceThreshold)
{
    constexpr qsizetype kWindow = TranscriptionPipeline::kOverlapSamples;  // a second
    const auto count = qsizetype(recording.size());
    std::vector<TranscriptionPipeline::Gap> stretches;
    // A chunk louder than the threshold has a window that is too, so none here means none there.
    for (qsizetype begin = 0; begin < count; begin += kWindow) {
        // The last window may be shorter, and its loudness is then taken over the samples that are
        // left.
        const qsizetype end = std::min(begin + kWindow, count);
        if (TranscriptionPipeline::rootMeanSquare(recording.data() + begin, end - begin) < silenceThreshold) continue;
        // A loud window takes in its neighbours on both sides, so quieter speech at its edges is
        // kept. The bounds stop at the recording's own.
        const qsizetype from = std::max<qsizetype>(begin - kWindow, 0);
        const qsizetype to = std::min(end + kWindow, count);
        // Stretches that touch or overlap become one. Loud windows at seconds 2 to 3 and 4 to 5
        // widen to 1 to 4 and 3 to 6, and merge into 1 to 6. Windows come in rising order, so
        // setting the end never shortens a stretch. Every text offset is 0, which suits an empty
        // text: complete() works from the last gap to the first, so putting each piece at the
        // front leaves them in spoken order.
        if (!stretches.empty() && from <= stretches.back().end) stretches.back().end = to;
        else stretches.push_back(TranscriptionPipeline::Gap{from, to, 0});
    }
    return stretches;
}
