#include "dictation/TranscriptionPipeline.h"

#include "base/L10n.h"
#include "dictation/TimedWords.h"
#include "dictation/TranscriptText.h"
#include "base/Log.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTranscriptionPipeline, "com.parlanscribe.TranscriptionPipeline")

float TranscriptionPipeline::rootMeanSquare(const float* samples, qsizetype count)
{
    if (count <= 0) return 0.0f;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * double(samples[i]);
    return float(std::sqrt(sum / double(count)));
}

float TranscriptionPipeline::silenceThresholdFor(double sensitivity)
{
    // Loudness is heard logarithmically: equal slider steps are equal steps in decibels.
    const double clamped = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) : 0.5;
    return float(double(silenceThreshold) * std::pow(10.0, 0.5 - clamped));
}

TranscriptionPipeline::Agreement TranscriptionPipeline::agree(const QList<TranscriptionWord>& previousWords,
                                                              const QString& previousPending,
                                                              const QList<TranscriptionWord>& newWords,
                                                              double overlapStart, double overlapEnd)
{
    QStringList pending;
    for (const TranscriptionWord& word : newWords) pending.append(word.text);
    if (previousWords.isEmpty()) return {QString(), pending.join(QLatin1Char(' '))};
    // Chunks share one second of audio: the new chunk may start with the words the previous one
    // ended with. Align on them so they are neither repeated nor lost; the same words said again
    // outside that second are new.
    const int shared = TimedWords::repeatedInOverlap(previousWords, newWords, overlapStart, overlapEnd, true);
    return {previousPending, pending.mid(shared).join(QLatin1Char(' '))};
}

namespace {

// The words of a chunk's text (whisper's hallucinations cleared) with the times in the recording
// they were heard at; over the whole chunk where whisper.cpp gave none.
QList<TranscriptionWord> wordsOfChunk(const WhisperTranscript& transcript, double chunkStart, double chunkEnd)
{
    QList<TranscriptionWord> heard;
    for (const TranscriptionSegment& segment : transcript.segments)
        heard += TimedWords::wordsOf(TimedWords::shifted(segment, chunkStart));
    const QStringList texts = TranscriptText::splitWords(transcript.text);
    QList<TranscriptionWord> words = TimedWords::align(texts, heard);
    if (words.isEmpty())
        for (const QString& word : texts) words.append({word, chunkStart, chunkEnd});
    return words;
}

}  // namespace

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<WhisperEngine> engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine))
{
}

TranscriptionPipeline::~TranscriptionPipeline()
{
    if (m_chunkRunning) m_chunkCancel.cancel();
    closeStream();
}

void TranscriptionPipeline::closeStream()
{
    // The consumer may be parked on the stream, holding it: ending the stream wakes it so that it
    // returns and its coroutine frame is freed, even if the capture never ends the stream.
    if (m_stream) m_stream->finish();
    m_stream.reset();
}

void TranscriptionPipeline::start(std::shared_ptr<AudioBufferStream> buffers, std::optional<QString> language,
                                  DictionaryConfig dictionary, ResultHandler onResult, float silenceThreshold,
                                  RecordingTap onRecorded)
{
    ++m_session;
    m_running = true;
    m_inputEnded = false;
    m_chunkRunning = false;
    m_sampleBuffer.clear();
    m_unrecognised = 0;
    m_fullRecording.clear();
    m_coveredEnd = 0;
    m_gaps.clear();
    m_previousWords.clear();
    m_previousEnd = 0.0;
    m_previousPending.clear();
    m_consecutiveSilentChunks = 0;
    m_fullConfirmedText.clear();
    m_recognisedConfirmed = 0;
    m_replacementCut.reset();
    m_language = std::move(language);
    m_detectedLanguage.reset();
    m_detectionTried = false;
    m_dictionary = std::move(dictionary);
    m_prompt = TranscriptText::buildInitialPrompt(m_language, m_dictionary.promptTerms, m_engine->promptBudget());
    m_onResult = std::move(onResult);
    m_onRecorded = std::move(onRecorded);
    m_silenceThreshold = silenceThreshold;
    m_stream = buffers;
    qCInfo(lcTranscriptionPipeline).noquote() << "TranscriptionPipeline started with language:"
                                              << m_language.value_or(QStringLiteral("auto"));
    m_consumer = consume(QPointer(this), std::move(buffers), m_session);
}

QCoro::Task<> TranscriptionPipeline::consume(QPointer<TranscriptionPipeline> self, std::shared_ptr<AudioBufferStream> stream,
                                             quint64 session)
{
    while (true) {
        std::optional<std::vector<float>> buffer = co_await stream->next();
        if (!self || self->m_session != session || self->m_inputEnded) co_return;
        if (!buffer) {
            self->endOfInput();
            co_return;
        }
        self->receive(*buffer);
    }
}

void TranscriptionPipeline::receive(const std::vector<float>& buffer)
{
    if (buffer.empty()) return;
    m_sampleBuffer.insert(m_sampleBuffer.end(), buffer.begin(), buffer.end());
    m_fullRecording.insert(m_fullRecording.end(), buffer.begin(), buffer.end());
    if (m_onRecorded) m_onRecorded(buffer);
    m_unrecognised += qsizetype(buffer.size());
    maybeLaunchChunk();
}

void TranscriptionPipeline::endOfInput()
{
    m_inputEnded = true;
    m_stream.reset();
    maybeLaunchChunk();
}

bool TranscriptionPipeline::chunkDue() const
{
    const auto buffered = qsizetype(m_sampleBuffer.size());
    if (buffered >= kChunkSamples) return true;
    // At the end only samples no chunk has heard are worth a last chunk.
    return m_inputEnded && m_unrecognised > 0 && buffered > kTailLimitSamples;
}

void TranscriptionPipeline::maybeLaunchChunk()
{
    if (!m_running || m_chunkRunning) return;
    if (chunkDue()) {
        launchChunk();
    } else if (detectionDue()) {
        m_detectionTried = true;
        std::vector<float> speech(m_fullRecording.end() - kDetectionSamples, m_fullRecording.end());
        // A silent start leaves it to the first chunk that gives words.
        if (rootMeanSquare(speech.data(), kDetectionSamples) < m_silenceThreshold) return;
        m_chunkRunning = true;
        m_chunkTask = detectLanguage(std::move(speech), m_session);
    }
}

bool TranscriptionPipeline::detectionDue() const
{
    return !m_language && !m_detectedLanguage && !m_detectionTried && !m_inputEnded
           && qsizetype(m_fullRecording.size()) >= kDetectionSamples;
}

QCoro::Task<> TranscriptionPipeline::detectLanguage(std::vector<float> samples, quint64 session)
{
    QPointer self(this);
    const std::shared_ptr<WhisperEngine> engine = m_engine;
    auto detection = engine->detectLanguage(std::move(samples));
    Result<QString, WhisperError> language = co_await std::move(detection);
    if (!self || m_session != session) co_return;
    m_chunkRunning = false;
    if (language && !m_detectedLanguage) m_detectedLanguage = *language;
    QMetaObject::invokeMethod(this, [this] { maybeLaunchChunk(); }, Qt::QueuedConnection);
}

void TranscriptionPipeline::launchChunk()
{
    std::vector<float> chunk = std::move(m_sampleBuffer);
    m_sampleBuffer.clear();
    const qsizetype backlog = std::max<qsizetype>(0, qsizetype(chunk.size()) - kChunkSamples);
    if (qsizetype(chunk.size()) > kBacklogLimitSamples) {
        const qsizetype skipped = qsizetype(chunk.size()) - kChunkSamples;
        qCWarning(lcTranscriptionPipeline).noquote()
            << QStringLiteral("Live recognition fell %1 s behind; skipping ahead (the recording keeps every sample)")
                   .arg(double(skipped) / 16000.0, 0, 'f', 1);
        // The sample buffer is always the newest part of the recording.
        const qsizetype chunkBegin = qsizetype(m_fullRecording.size()) - qsizetype(chunk.size()) + skipped;
        chunk.erase(chunk.begin(), chunk.begin() + skipped);
        emit skippedAhead(skipped);
        // The skipped audio separates the chunks: nothing to align on. Its words go after
        // everything said before it, once the stop recognises it.
        confirmPending();
        m_previousWords.clear();
        addGap(chunkBegin);
    }
    const auto carried = std::min<qsizetype>(qsizetype(chunk.size()), kOverlapSamples);
    m_sampleBuffer.assign(chunk.end() - carried, chunk.end());
    m_unrecognised = 0;

    const float level = rootMeanSquare(chunk.data(), qsizetype(chunk.size()));
    if (level < m_silenceThreshold) {
        qCDebug(lcTranscriptionPipeline).noquote()
            << QString::asprintf("Skipping chunk - RMS %f below threshold %f", double(level), double(m_silenceThreshold));
        m_coveredEnd = qsizetype(m_fullRecording.size());  // nothing was said there
        ++m_consecutiveSilentChunks;
        if (m_consecutiveSilentChunks >= kSilentChunksToConfirm && !m_previousPending.isEmpty()) {
            qCInfo(lcTranscriptionPipeline).noquote()
                << QString::asprintf("Auto-confirming pending text after %d silent chunks", m_consecutiveSilentChunks);
            confirmPending();
        }
        return;
    }
    m_consecutiveSilentChunks = 0;
    m_chunkRunning = true;
    m_chunkTask = recogniseChunk(std::move(chunk), qsizetype(m_fullRecording.size()), backlog, m_session);
}

void TranscriptionPipeline::addGap(qsizetype end)
{
    if (end <= m_coveredEnd) return;
    m_gaps.push_back({m_coveredEnd, end, qsizetype(m_fullConfirmedText.size())});
    m_coveredEnd = end;
}

QCoro::Task<> TranscriptionPipeline::recogniseChunk(std::vector<float> chunk, qsizetype end, qsizetype backlog,
                                                    quint64 session)
{
    QPointer self(this);
    const std::shared_ptr<WhisperEngine> engine = m_engine;
    const std::optional<QString> language = m_language ? m_language : m_detectedLanguage;
    const std::optional<QString> prompt = m_prompt;
    const auto samples = qsizetype(chunk.size());
    QElapsedTimer timer;
    timer.start();
    // A live chunk only has to keep the preview going: an encoder context fitted to its few
    // seconds costs a fraction of the full window. The final text comes from full context.
    m_chunkCancel = CancelFlag();
    auto recognition = engine->transcribeWithLanguage(std::move(chunk), language, prompt, WhisperEngine::AudioContext::Fitted,
                                                      true, m_chunkCancel);
    Result<WhisperTranscript, WhisperError> result = co_await std::move(recognition);
    if (!self || m_session != session) co_return;  // stopped meanwhile: the result is dropped
    emit chunkRecognised(samples, backlog, timer.nsecsElapsed());
    m_chunkRunning = false;
    // Queued, so a chunk never starts from inside the one that is ending.
    QMetaObject::invokeMethod(this, [this] { maybeLaunchChunk(); }, Qt::QueuedConnection);
    if (!result) {
        if (result.error().kind == WhisperError::Kind::Aborted)
            qCDebug(lcTranscriptionPipeline) << "Chunk recognition aborted";
        else
            qCCritical(lcTranscriptionPipeline).noquote() << "Transcription failed:" << L10n::logText(result.error());
        co_return;
    }
    m_coveredEnd = std::max(m_coveredEnd, end);
    if (!language && !result->text.isEmpty() && !result->language.isEmpty()) m_detectedLanguage = result->language;
    const double chunkStart = double(end - samples) / sampleRate;
    const double chunkEnd = double(end) / sampleRate;
    handleText(wordsOfChunk(*result, chunkStart, chunkEnd), chunkStart, chunkEnd);
}

void TranscriptionPipeline::handleText(const QList<TranscriptionWord>& words, double chunkStart, double chunkEnd)
{
    const Agreement agreement = agree(m_previousWords, m_previousPending, words, chunkStart, m_previousEnd);
    m_previousWords = words;
    m_previousEnd = chunkEnd;
    m_previousPending = agreement.pending;
    if (!agreement.confirmed.isEmpty()) {
        appendConfirmed(polished(agreement.confirmed));
        m_recognisedConfirmed += agreement.confirmed.size();
    }
    report(polished(agreement.pending));
}

void TranscriptionPipeline::confirmPending()
{
    if (m_previousPending.isEmpty()) return;
    appendConfirmed(polished(m_previousPending));
    m_recognisedConfirmed += m_previousPending.size();
    m_previousPending.clear();
    m_previousWords.clear();
    m_sampleBuffer.clear();
    report(QString());
}

void TranscriptionPipeline::appendConfirmed(const QString& text)
{
    if (text.isEmpty()) return;
    if (!m_fullConfirmedText.isEmpty()) m_fullConfirmedText += QLatin1Char(' ');
    m_fullConfirmedText += text;
}

QString TranscriptionPipeline::polished(const QString& text)
{
    // What this piece may still add: the bound of everything recognised so far, less what the
    // live text already holds.
    const qsizetype limit = TranscriptText::replacementBound(m_recognisedConfirmed + text.size()) - m_fullConfirmedText.size();
    return TranscriptText::polish(text, m_dictionary.replacements, m_replacementCut, limit);
}

void TranscriptionPipeline::report(const QString& pending)
{
    if (!m_onResult) return;
    const ResultHandler handler = m_onResult;  // the handler may stop the pipeline
    handler(m_fullConfirmedText, pending);
}

QCoro::Task<TranscriptionPipeline::Finished> TranscriptionPipeline::finish()
{
    QPointer self(this);
    if (!m_running) co_return handOver();
    const quint64 session = m_session;
    // No chunk starts from here on. What the capture delivered before the stop belongs to the
    // dictation.
    m_running = false;
    if (m_stream)
        while (std::optional<std::vector<float>> buffer = m_stream->tryNext()) receive(*buffer);
    m_inputEnded = true;
    closeStream();
    // The final text is made from the whole recording or from the gaps: the chunk in flight would
    // only delay it.
    if (m_chunkRunning && m_chunkTask) {
        m_chunkCancel.cancel();
        co_await *m_chunkTask;
        if (!self || m_session != session) co_return Finished{};
        m_chunkRunning = false;
    }
    confirmPending();
    addGap(qsizetype(m_fullRecording.size()));
    m_onResult = {};
    m_onRecorded = {};
    co_return handOver();
}

TranscriptionPipeline::Finished TranscriptionPipeline::handOver()
{
    return Finished{m_fullConfirmedText, std::move(m_fullRecording), std::move(m_gaps), m_silenceThreshold, m_detectedLanguage,
                    m_replacementCut, m_fullConfirmedText.isEmpty() && m_recognisedConfirmed > 0};
}

QCoro::Task<> TranscriptionPipeline::stop()
{
    QPointer self(this);
    m_onResult = {};
    m_onRecorded = {};
    ++m_session;
    m_running = false;
    m_inputEnded = true;
    closeStream();
    if (!m_chunkRunning || !m_chunkTask) co_return;
    m_chunkCancel.cancel();
    co_await *m_chunkTask;
    if (self) m_chunkRunning = false;
}
