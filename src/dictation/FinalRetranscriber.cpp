#include "dictation/FinalRetranscriber.h"

#include "dictation/TranscriptText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFinalRetranscriber, "com.parlanscribe.FinalRetranscriber")

FinalRetranscriber::FinalRetranscriber() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

void FinalRetranscriber::cancel()
{
    m_cancelled->store(true);
    if (std::shared_ptr<WhisperEngine> engine = m_engine.lock()) engine->abort();
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::retranscribe(std::vector<float> samples,
                                                                           std::optional<QString> language,
                                                                           DictionaryConfig dictionary,
                                                                           std::shared_ptr<WhisperEngine> engine,
                                                                           ProgressHandler onProgress)
{
    // A plain function handing named values to the coroutine: GCC 12 destroys a lambda twice when it
    // converts to a std::function parameter of a coroutine.
    return run(std::move(samples), std::move(language), std::move(dictionary), std::move(engine), std::move(onProgress));
}

QCoro::Task<Result<QString, WhisperError>> FinalRetranscriber::run(std::vector<float> samples,
                                                                  std::optional<QString> language,
                                                                  DictionaryConfig dictionary,
                                                                  std::shared_ptr<WhisperEngine> engine,
                                                                  ProgressHandler onProgress)
{
    // Nothing of `this` is used after the first wait: the owner may drop the re-transcriber.
    const std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
    m_engine = engine;
    const auto count = qsizetype(samples.size());
    qCInfo(lcFinalRetranscriber).noquote()
        << QString::asprintf("Starting retranscription: %lld samples (%fs)", qlonglong(count), double(count) / 16000.0);
    const std::optional<QString> prompt = TranscriptText::buildInitialPrompt(language, dictionary.promptTerms);
    auto polished = [&dictionary](const QString& text) {
        return TranscriptText::cleanupTranscript(TranscriptText::applyReplacements(text, dictionary.replacements));
    };

    if (count <= windowSamples) {
        Result<QString, WhisperError> text = co_await engine->transcribe(std::move(samples), language, prompt);
        if (!text) co_return unexpected(text.error());
        co_return polished(*text);
    }

    const qsizetype windows = (count + stepSamples - 1) / stepSamples;
    QStringList texts;
    for (qsizetype k = 0; k * stepSamples < count; ++k) {
        if (cancelled->load()) co_return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});
        const qsizetype begin = k * stepSamples;
        const qsizetype end = std::min(count, begin + windowSamples);
        std::vector<float> window(samples.begin() + begin, samples.begin() + end);
        Result<QString, WhisperError> text = co_await engine->transcribe(std::move(window), language, prompt);
        if (!text) co_return unexpected(text.error());
        if (!text->isEmpty()) texts.append(*text);
        if (onProgress) onProgress(double(k + 1) / double(windows));
    }
    co_return polished(TranscriptText::joinWindowTexts(texts));
}
