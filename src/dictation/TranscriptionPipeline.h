#pragma once

#include "base/CancelFlag.h"
#include "dictation/WhisperEngine.h"
#include "model/DictionaryConfig.h"
#include "platform/audio/AudioStream.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Live recognition of a dictation. Cuts the microphone stream into chunks of about four seconds
// that overlap by one second, skips silent chunks, has the engine recognise the others, and
// splits what it hears into confirmed text (settled) and pending text (the newest words, which
// the next chunk may still revise). Every sample received is also kept whole for the final
// re-transcription.
//
// The stream is drained as buffers arrive, also while a chunk is being recognised, so no audio is
// lost when recognition is slow; the live text then skips ahead to stay near real time.
//
// Lives on the main thread; results are reported there, synchronously.
class TranscriptionPipeline final : public QObject {
    Q_OBJECT
public:
    using AudioBufferStream = AudioStream<std::vector<float>>;
    using ResultHandler = std::function<void(const QString& confirmed, const QString& pending)>;
    // Given each piece of the recording as it is kept, on the pipeline's thread.
    using RecordingTap = std::function<void(std::span<const float> samples)>;

    static constexpr double sampleRate = 16000.0;         // samples per second of the input
    static constexpr qsizetype kChunkSamples = 64000;      // 4 s at 16 kHz
    static constexpr qsizetype kOverlapSamples = 16000;    // 1 s carried into the next chunk
    static constexpr qsizetype kTailLimitSamples = 4800;   // a last chunk needs more than 0.3 s
    static constexpr qsizetype kBacklogLimitSamples = 2 * kChunkSamples;
    static constexpr float silenceThreshold = 0.03f;      // root mean square below it is silence, by default
    static constexpr int kSilentChunksToConfirm = 2;
    // With no language asked for, it is detected once this much is recorded, while the engine
    // waits for the first chunk anyway: a dictation shorter than a chunk then reaches the stop
    // with its language known.
    static constexpr qsizetype kDetectionSamples = 32000;  // 2 s

    // How a chunk's words settle against the previous chunk's: the previous pending words become
    // confirmed, and the new chunk's first words that repeat the previous chunk's last ones where
    // both chunks heard them in the audio they share, [overlapStart, overlapEnd) in seconds of the
    // recording, are dropped; the rest is pending.
    struct Agreement {
        QString confirmed;
        QString pending;
    };
    static Agreement agree(const QList<TranscriptionWord>& previousWords, const QString& previousPending,
                           const QList<TranscriptionWord>& newWords, double overlapStart, double overlapEnd);
    // The level a chunk is judged silent by (below the silence threshold).
    static float rootMeanSquare(const float* samples, qsizetype count);
    // The silence threshold for the settings' voice-activity sensitivity (0 to 1, clamped): 2 dB
    // lower per tenth, from about 0.095 at 0 through silenceThreshold at 0.5 to about 0.0095 at 1.
    static float silenceThresholdFor(double sensitivity);

    // A stretch of the recording whose words no live chunk gave: skipped to catch up, or not yet
    // recognised at the stop. Its words belong at `textOffset` of the live text.
    struct Gap {
        qsizetype begin = 0;  // samples of the recording, end excluded
        qsizetype end = 0;
        qsizetype textOffset = 0;
    };

    struct Finished {
        QString text;                  // the whole confirmed live text
        std::vector<float> recording;  // every sample received
        std::vector<Gap> gaps;         // in recording order; together with the text they cover it all
        float silenceThreshold = TranscriptionPipeline::silenceThreshold;  // the dictation's
        // With no language asked for, the one detected in the first chunk that gave words.
        std::optional<QString> detectedLanguage;
        // The first dictionary entry whose output passed the bound on the live text's growth.
        std::optional<DictionaryEntry> replacementCut;
        // Words were recognised, and the dictionary's replacements took every one: `text` is empty.
        bool replacedAway = false;
    };

    explicit TranscriptionPipeline(std::shared_ptr<WhisperEngine> engine, QObject* parent = nullptr);
    ~TranscriptionPipeline() override;

    // Starts a dictation: resets the texts and the recording and consumes `buffers` until it ends
    // or finish()/stop() is called. Chunks whose level is below `silenceThreshold` are not
    // recognised. Every sample kept for the recording goes to `onRecorded` too, in order, until
    // finish() or stop() (which let go of it). Expects a stopped or finished pipeline.
    void start(std::shared_ptr<AudioBufferStream> buffers, std::optional<QString> language, DictionaryConfig dictionary,
               ResultHandler onResult, float silenceThreshold = TranscriptionPipeline::silenceThreshold,
               RecordingTap onRecorded = {});

    // Ends live recognition at once, keeping every sample: takes the buffers already delivered,
    // aborts the chunk in flight, confirms the pending text and reports it, and hands over the
    // live text, the recording and the stretches the live text lacks (the chunk in flight and
    // the tail among them). Whoever makes the final text recognises those, or the whole
    // recording (FinalRetranscriber).
    QCoro::Task<Finished> finish();

    // Ends the dictation at once: no more reports, the chunk in flight is aborted, unrecognised
    // samples are dropped. Returns once that chunk has ended.
    QCoro::Task<> stop();

    // Every sample received since start(), until finish() hands it over.
    const std::vector<float>& fullRecordingBuffer() const { return m_fullRecording; }
    bool isRunning() const { return m_running; }

signals:
    // For benchmarks and diagnostics; the application doesn't listen. A live chunk of `samples`
    // was recognised in `computeNs`, started `backlog` samples later than it was due; live
    // recognition skipped `samples` to catch up.
    void chunkRecognised(qsizetype samples, qsizetype backlog, qint64 computeNs);
    void skippedAhead(qsizetype samples);

private:
    static QCoro::Task<> consume(QPointer<TranscriptionPipeline> self, std::shared_ptr<AudioBufferStream> stream,
                                 quint64 session);
    QCoro::Task<> recogniseChunk(std::vector<float> chunk, qsizetype end, qsizetype backlog, quint64 session);
    void receive(const std::vector<float>& buffer);
    void endOfInput();
    void closeStream();
    bool chunkDue() const;
    void maybeLaunchChunk();
    bool detectionDue() const;
    QCoro::Task<> detectLanguage(std::vector<float> samples, quint64 session);
    void launchChunk();
    // `words` are the chunk's words with their times in the recording.
    void handleText(const QList<TranscriptionWord>& words, double chunkStart, double chunkEnd);
    void confirmPending();
    void addGap(qsizetype end);
    void appendConfirmed(const QString& text);
    // Replaced and cleaned; the whole live text stays within TranscriptText::replacementBound of
    // the words recognised for it, however many chunks it is made of.
    QString polished(const QString& text);
    void report(const QString& pending);
    // What finish() hands over; moves the recording and the gaps out.
    Finished handOver();

    std::shared_ptr<WhisperEngine> m_engine;

    // Bumped by start() and stop(): consumers and chunk results of an older dictation are ignored.
    quint64 m_session = 0;
    bool m_running = false;
    bool m_inputEnded = false;
    std::shared_ptr<AudioBufferStream> m_stream;
    std::optional<QCoro::Task<>> m_consumer;
    std::optional<QCoro::Task<>> m_chunkTask;
    bool m_chunkRunning = false;
    CancelFlag m_chunkCancel;  // the chunk in flight's own stop: other owners' runs on the engine go on

    std::vector<float> m_sampleBuffer;   // the next chunk so far, starting with the last one's final second
    qsizetype m_unrecognised = 0;        // samples at the end of m_sampleBuffer no chunk has covered
    std::vector<float> m_fullRecording;
    qsizetype m_coveredEnd = 0;          // the recording up to here is in the text or in m_gaps
    std::vector<Gap> m_gaps;
    QList<TranscriptionWord> m_previousWords;  // times in seconds of the recording
    double m_previousEnd = 0.0;                // where the chunk they came from ended, in seconds
    QString m_previousPending;
    int m_consecutiveSilentChunks = 0;
    QString m_fullConfirmedText;
    qsizetype m_recognisedConfirmed = 0;  // characters recognised for m_fullConfirmedText, before replacements
    std::optional<DictionaryEntry> m_replacementCut;

    std::optional<QString> m_language;
    // Detecting a language costs an encoder run. A dictation is spoken in one language, so the
    // first one found (early, or by the first chunk with words) is kept for the rest, as
    // whisper.cpp itself does over a long input; prompts stay those of the language asked for.
    std::optional<QString> m_detectedLanguage;
    bool m_detectionTried = false;
    DictionaryConfig m_dictionary;
    // Built once a dictation: it stays the same for every chunk.
    std::optional<QString> m_prompt;
    float m_silenceThreshold = silenceThreshold;
    ResultHandler m_onResult;
    RecordingTap m_onRecorded;
};
