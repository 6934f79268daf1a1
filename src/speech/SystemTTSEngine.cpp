/*
 * Speaks one text at a time through a SpeechSynthesizer and keeps the state the views show.
 * speak() cuts the text into paragraphs, queues them as one SSML utterance or as plain ones, and
 * stores for each utterance a map from its own positions back to the spoken text. The
 * synthesiser's reports are queued to the engine's thread; finish and range reports are matched
 * there by utterance id and generation, move the highlight and count down to the end of speech.
 * Voice choice, language detection and voice permission sit beside this path and do not touch its
 * state.
 */
#include "speech/SystemTTSEngine.h"

#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/EspeakSynthesizer.h"
#include "platform/text/LanguageRecognizer.h"

#include <QLoggingCategory>
#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSystemTTSEngine, "com.parlanscribe.SystemTTSEngine")

namespace {

// One paragraph of the spoken text and where it starts there.
struct Paragraph {
    QString text;  // untrimmed, as the blank-line split left it
    int offset;
};

// Pieces of `text` between blank lines ("\n\n"), keeping those with something in them.
QList<Paragraph> paragraphsOf(const QString& text)
{
    QList<Paragraph> paragraphs;
    const QString separator = QStringLiteral("\n\n");
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(separator, start);
        // A length of -1 takes the rest of the text, for the last piece.
        const QString piece = text.mid(start, end < 0 ? -1 : end - start);
        if (!piece.trimmed().isEmpty()) paragraphs.append({piece, static_cast<int>(start)});
        if (end < 0) break;
        // Only two newlines are skipped, so a third stays at the head of the next piece:
        // "a\n\n\nb" gives "a" at 0 and "\nb" at 3.
        start = end + separator.size();
    }
    return paragraphs;
}

// Escapes what would be read as markup. Quotes can stay, because spoken text is only put between
// tags, not into attributes.
QString escaped(QChar c)
{
    if (c == QLatin1Char('&')) return QStringLiteral("&amp;");
    if (c == QLatin1Char('<')) return QStringLiteral("&lt;");
    if (c == QLatin1Char('>')) return QStringLiteral("&gt;");
    return QString(c);
}

// The SSML document, and for each of its UTF-16 units the spoken-text index it stands for (markup
// stands for the next paragraph's start; an entity for its character).
QString buildSSML(const QList<Paragraph>& paragraphs, qint64 milliseconds, QList<int>* toSpoken)
{
    QString document;
    auto append = [&](const QString& part, int spokenIndex) {
        document += part;
        // Every unit of the part gets the same index, so the five units of "&amp;" all point at
        // one character and the map stays as long as the document.
        if (toSpoken) toSpoken->insert(toSpoken->size(), part.size(), spokenIndex);
    };
    const int firstSpoken = paragraphs.isEmpty() ? 0 : paragraphs.first().offset;
    append(QStringLiteral("<speak>"), firstSpoken);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& paragraph = paragraphs[i];
        append(QStringLiteral("<p>"), paragraph.offset);
        for (int j = 0; j < paragraph.text.size(); ++j) append(escaped(paragraph.text[j]), paragraph.offset + j);
        const int end = paragraph.offset + static_cast<int>(paragraph.text.size());
        append(QStringLiteral("</p>"), end);
        // Breaks stand between paragraphs only, so speech does not end on a silent wait.
        if (i + 1 < paragraphs.size() && milliseconds > 0)
            append(QStringLiteral("<break time=\"%1ms\"/>").arg(milliseconds), paragraphs[i + 1].offset);
    }
    append(QStringLiteral("</speak>"), paragraphs.isEmpty() ? 0 : paragraphs.last().offset + static_cast<int>(paragraphs.last().text.size()));
    // One entry more than the document has units, so that a range ending exactly at its end can be
    // looked up too.
    if (toSpoken) toSpoken->append(toSpoken->isEmpty() ? 0 : toSpoken->last());
    return document;
}

QList<int> shifted(int offset, qsizetype length)
{
    // The extra entry is for the end of a range: offset 5 and length 3 give 5, 6, 7, 8.
    QList<int> map(length + 1);
    for (qsizetype i = 0; i <= length; ++i) map[i] = offset + static_cast<int>(i);
    return map;
}

qint64 pauseMilliseconds(double seconds)
{
    // Only a hand-edited settings file holds a pause this long; clamp rather than overflow.
    const double milliseconds = seconds * 1000.0;
    // Written as a negated "less than" so that NaN is clamped as well. 0.5 s gives 500; a fraction
    // below one millisecond gives 0, for which buildSSML() writes no break.
    if (!(milliseconds < static_cast<double>(std::numeric_limits<qint32>::max()))) return std::numeric_limits<qint32>::max();
    return static_cast<qint64>(milliseconds);
}

}  // namespace

SystemTTSEngine::SystemTTSEngine(QObject* parent)
    : SystemTTSEngine([](SpeechSynthesizer::Callbacks callbacks) -> std::unique_ptr<SpeechSynthesizer> {
          return std::make_unique<EspeakSynthesizer>(std::make_unique<PulseAudioOutput>(), std::move(callbacks));
      }, parent)
{
}

SystemTTSEngine::SystemTTSEngine(const SynthesizerFactory& makeSynthesizer, QObject* parent) : QObject(parent)
{
    using Id = SpeechSynthesizer::UtteranceId;
    // Reports arrive on the synthesiser's threads; each is handed to the main thread, where the
    // engine is (queued calls to a destroyed engine are dropped, and the synthesiser goes first).
    SpeechSynthesizer::Callbacks callbacks;
    callbacks.willSpeakRange = [this](Id id, int location, int length) {
        QMetaObject::invokeMethod(this, [this, id, location, length] { rangeWillBeSpoken(id, location, length); }, Qt::QueuedConnection);
    };
    callbacks.didFinish = [this](Id id) { QMetaObject::invokeMethod(this, [this, id] { utteranceFinished(id); }, Qt::QueuedConnection); };
    callbacks.didCancel = [this](Id id) { QMetaObject::invokeMethod(this, [this, id] { utteranceCancelled(id); }, Qt::QueuedConnection); };
    // Pause and continue reports carry no id and set the flag directly. When pause() or resume()
    // has already set it, setPaused() sees no change and stays silent.
    callbacks.didPause = [this] { QMetaObject::invokeMethod(this, [this] { setPaused(true); }, Qt::QueuedConnection); };
    callbacks.didContinue = [this] { QMetaObject::invokeMethod(this, [this] { setPaused(false); }, Qt::QueuedConnection); };
    callbacks.didFail = [this](const QString& reason) {
        QMetaObject::invokeMethod(this, [this, reason] { speechFailed(reason); }, Qt::QueuedConnection);
    };
    m_synthesizer = makeSynthesizer(std::move(callbacks));
}

SystemTTSEngine::~SystemTTSEngine()
{
    // Only raises the shared cancel flag. The export's worker holds its own reference to it, so
    // the flag outlives the engine if the worker is still ending.
    cancelRunningExport();
    m_synthesizer.reset();  // joins its threads: no report comes in after this
}

void SystemTTSEngine::speak(const QString& text, const std::optional<QString>& language, const UserSettings& settings)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    // From here on, finish and range reports of earlier utterances carry an old generation and are
    // ignored, even those already waiting in the event queue.
    const quint64 generation = ++m_speakGeneration;
    setSpokenText(trimmed);
    const std::optional<QString> spokenLanguage = language ? language : detectLanguage(trimmed);
    const std::optional<SpeechVoice> chosen = voice(spokenLanguage, settings);
    // Offsets count within the trimmed text, which is also what spokenText() returns, so the maps
    // need no further correction.
    const QList<Paragraph> paragraphs = paragraphsOf(trimmed);
    const double pause = settings.ttsParagraphPause;
    setHighlightRange(std::nullopt);
    setSpeaking(true);
    setPaused(false);

    // A new text replaces the one being spoken; the old utterances' reports no longer match.
    if (m_synthesizer->isSpeaking()) m_synthesizer->stopSpeaking();

    // Every utterance gets the voice and the user's rate, pitch and volume, the SSML one included.
    auto configured = [&](SpeechUtterance utterance) {
        if (chosen) utterance.voiceIdentifier = chosen->identifier;
        utterance.wordsPerMinute = wordsPerMinute(settings.ttsRate);
        utterance.pitchMultiplier = settings.ttsPitch;
        utterance.volume = settings.ttsVolume;
        return utterance;
    };
    auto enqueue = [&](const SpeechUtterance& utterance, QList<int> toSpoken) {
        const SpeechSynthesizer::UtteranceId id = m_synthesizer->speak(utterance);
        // The id is known only once speak() returns, yet no report can miss its entry: reports are
        // queued to this thread and wait until this method is done.
        m_utterances[id] = Utterance{generation, std::move(toSpoken)};
    };

    bool queued = false;
    // With a pause to make, all paragraphs go out as one document whose breaks hold the pauses. If
    // ssml() returns nothing, the plain path below takes over.
    if (paragraphs.size() >= 2 && pause > 0) {
        QList<int> toSpoken;
        const QString document = buildSSML(paragraphs, pauseMilliseconds(pause), &toSpoken);
        if (std::optional<SpeechUtterance> utterance = SpeechUtterance::ssml(document)) {
            // The whole document is a single utterance, however many paragraphs it holds, so one
            // finish report ends the speech.
            m_pendingUtterances = 1;
            enqueue(configured(*utterance), std::move(toSpoken));
            queued = true;
        }
    }
    // Also taken when the pause is zero: one plain utterance for each paragraph.
    if (!queued && paragraphs.size() >= 2) {
        QList<SpeechUtterance> utterances;
        QList<QList<int>> maps;
        for (const Paragraph& paragraph : paragraphs) {
            const QString text = paragraph.text.trimmed();
            if (text.isEmpty()) continue;
            SpeechUtterance utterance;
            utterance.text = text;
            utterances.append(configured(utterance));
            // The utterance holds the trimmed paragraph, so its map must skip the leading white
            // space: "\nb" at offset 3 has "b" at 1 and maps from 4.
            maps.append(shifted(paragraph.offset + static_cast<int>(paragraph.text.indexOf(text)), text.size()));
        }
        m_pendingUtterances = static_cast<int>(utterances.size());
        for (qsizetype i = 0; i < utterances.size(); ++i) {
            // The delay follows every utterance but the last, and a negative setting counts as
            // none.
            if (i + 1 < utterances.size()) utterances[i].postUtteranceDelay = std::max(0.0, pause);
            enqueue(utterances[i], maps[i]);
        }
        queued = true;
    }
    // A single paragraph is spoken as the whole trimmed text, so positions map to themselves.
    if (!queued) {
        SpeechUtterance utterance;
        utterance.text = trimmed;
        m_pendingUtterances = 1;
        enqueue(configured(utterance), shifted(0, trimmed.size()));
    }

    qCInfo(lcSystemTTSEngine).noquote().nospace()
        << "System TTS started: " << trimmed.size() << " characters, voice: " << (chosen ? chosen->name : QStringLiteral("default"))
        << ", lang: " << spokenLanguage.value_or(QStringLiteral("auto"));
}

void SystemTTSEngine::pause()
{
    if (!m_isSpeaking || m_isPaused) return;
    // The flag changes before the synthesiser confirms, so the views react at once.
    setPaused(true);
    m_synthesizer->pauseSpeaking();
}

void SystemTTSEngine::resume()
{
    if (!m_isPaused) return;
    setPaused(false);
    m_synthesizer->continueSpeaking();
}

// The generation is not raised here; emptying the utterance map is what makes late finish and
// range reports miss.
void SystemTTSEngine::stop()
{
    resetState();
    m_pendingUtterances = 0;
    m_utterances.clear();  // the stopped utterances' reports now find nothing to change
    m_synthesizer->stopSpeaking();
}

void SystemTTSEngine::resetState()
{
    setSpeaking(false);
    setPaused(false);
    // The range goes before the text, so no listener sees a highlight over text that is already
    // gone.
    setHighlightRange(std::nullopt);
    setSpokenText(QString());
}

void SystemTTSEngine::utteranceFinished(SpeechSynthesizer::UtteranceId id)
{
    const auto entry = m_utterances.find(id);
    if (entry == m_utterances.end()) return;
    const quint64 generation = entry->second.generation;
    // Removed before the generation check, so entries of replaced texts do not pile up.
    m_utterances.erase(entry);
    if (generation != m_speakGeneration) return;
    const int left = m_pendingUtterances - 1;
    m_pendingUtterances = std::max(0, left);
    // Only the last utterance of the current text clears the state: three paragraphs count 3, 2,
    // 1, 0.
    if (left <= 0) resetState();
}

// Leaves the pending count alone: speak() and stop() set it themselves, and speechFailed() zeroes
// it when no newer text is waiting.
void SystemTTSEngine::utteranceCancelled(SpeechSynthesizer::UtteranceId id)
{
    m_utterances.erase(id);
}

void SystemTTSEngine::speechFailed(const QString& reason)
{
    qCWarning(lcSystemTTSEngine).noquote() << "System TTS stopped: the sound output failed:" << reason;
    // The failed speech's utterances were cancelled before this came: any left are a newer text's.
    const bool newer = std::any_of(m_utterances.begin(), m_utterances.end(),
                                   [this](const auto& entry) { return entry.second.generation == m_speakGeneration; });
    if (!newer) {
        m_pendingUtterances = 0;
        resetState();
    }
    // Sent even when a newer text keeps its state, so a listener must not take it to mean that
    // isSpeaking() is false.
    emit outputFailed(reason);
}

void SystemTTSEngine::rangeWillBeSpoken(SpeechSynthesizer::UtteranceId id, int location, int length)
{
    // The synthesiser counts in the utterance's own text (a paragraph, or the SSML document);
    // the views shade the spoken text, so the range is mapped there.
    const auto entry = m_utterances.find(id);
    // Dropped for unknown or replaced utterances and once speech has ended, since the map would
    // point into a different text.
    if (entry == m_utterances.end() || entry->second.generation != m_speakGeneration || !m_isSpeaking) return;
    const QList<int>& toSpoken = entry->second.toSpoken;
    if (toSpoken.isEmpty() || location < 0 || length < 0) return;
    const qsizetype last = toSpoken.size() - 1;
    const int start = toSpoken[std::min<qsizetype>(location, last)];
    // Added in the wider type so that location plus length cannot overflow an int. Where a
    // document opens with "<speak><p>R&amp;D</p>" for a paragraph at 0, location 10 and length 7
    // look up entries 10 and 17, giving 0 and 3: the three characters "R&D".
    const int end = toSpoken[std::min<qsizetype>(static_cast<qsizetype>(location) + length, last)];
    // Markup after the last paragraph maps to the end of the text; the previous highlight then
    // stays.
    if (start >= m_spokenText.size()) return;
    setHighlightRange(SpokenRange{start, std::max(0, end - start)});
}

// Like the other setters below, stores first and signals only on a real change, so handlers read
// the new value and repeated calls cost nothing.
void SystemTTSEngine::setSpeaking(bool speaking)
{
    if (m_isSpeaking == speaking) return;
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
}

void SystemTTSEngine::setPaused(bool paused)
{
    if (m_isPaused == paused) return;
    m_isPaused = paused;
    emit isPausedChanged();
}

void SystemTTSEngine::setHighlightRange(const std::optional<SpokenRange>& range)
{
    if (m_highlightRange == range) return;
    m_highlightRange = range;
    emit highlightRangeChanged();
}

void SystemTTSEngine::setSpokenText(const QString& text)
{
    if (m_spokenText == text) return;
    m_spokenText = text;
    emit spokenTextChanged();
}

void SystemTTSEngine::setExporting(bool exporting)
{
    if (m_isExporting == exporting) return;
    m_isExporting = exporting;
    emit isExportingChanged();
}

int SystemTTSEngine::wordsPerMinute(float rate)
{
    // A rate of 0.5 gives 200 and 1.0 gives 320; the upper limit is reached at about 1.33.
    const float wpm = rate * 240.0f + 80.0f;
    if (!(wpm < 400.0f)) return 400;  // also NaN and rates far beyond any slider
    return std::max(80, static_cast<int>(wpm));
}

QString SystemTTSEngine::makeSSML(const QStringList& paragraphs, qint64 milliseconds)
{
    QList<Paragraph> pieces;
    // The offsets can all be 0 because no map is asked for. Blank paragraphs are kept here, unlike
    // in paragraphsOf().
    for (const QString& paragraph : paragraphs) pieces.append({paragraph, 0});
    return buildSSML(pieces, milliseconds, nullptr);
}

// --- voices and language ---

std::optional<QString> SystemTTSEngine::detectLanguage(const QString& text)
{
    return LanguageRecognizer::dominantLanguage(text);
}

std::optional<SpeechVoice> SystemTTSEngine::voice(const std::optional<QString>& language, const UserSettings& settings) const
{
    // An undetected language counts as English.
    const bool russian = language && language->startsWith(QLatin1String("ru"));
    const QString& identifier = russian ? settings.ttsVoiceRU : settings.ttsVoiceEN;
    if (!identifier.isEmpty()) {
        // A stored voice that is no longer installed is not an error: the search finds nothing and
        // the language's default is used.
        const QList<SpeechVoice> voices = m_synthesizer->voices();
        for (const SpeechVoice& voice : voices)
            if (voice.identifier == identifier) return voice;
    }
    return m_synthesizer->defaultVoice(russian ? QStringLiteral("ru-RU") : QStringLiteral("en-US"));
}

QList<SpeechVoice> SystemTTSEngine::availableVoices(const QString& prefix) const
{
    return orderedVoices(m_synthesizer->voices(), prefix);
}

QList<SpeechVoice> SystemTTSEngine::orderedVoices(const QList<SpeechVoice>& voices, const QString& prefix)
{
    QList<SpeechVoice> matching;
    for (const SpeechVoice& voice : voices)
        if (voice.language.startsWith(prefix)) matching.append(voice);
    std::stable_sort(matching.begin(), matching.end(), [](const SpeechVoice& a, const SpeechVoice& b) {
        if (a.isPersonal != b.isPersonal) return a.isPersonal;
        if (a.quality != b.quality) return a.quality > b.quality;
        // Compares by character code, not by the user's locale. Quality is decided before this, so
        // a quality 3 "Zoe" precedes a quality 2 "Anna".
        return a.name < b.name;
    });
    return matching;
}

std::optional<QString> SystemTTSEngine::voiceQualityLabel(const SpeechVoice& voice)
{
    // Tested first, so a personal voice is labelled as such whatever its quality.
    if (voice.isPersonal) return L10n::text(QT_TRID_NOOP("settings.tts.voiceQuality.personal"));
    if (voice.quality == 2) return L10n::text(QT_TRID_NOOP("settings.tts.voiceQuality.enhanced"));
    if (voice.quality == 3) return L10n::text(QT_TRID_NOOP("settings.tts.voiceQuality.premium"));
    return std::nullopt;
}

PersonalVoiceAuthorization SystemTTSEngine::personalVoiceAuthorization() const
{
    return m_synthesizer->personalVoiceAuthorization();
}

QCoro::Task<PersonalVoiceAuthorization> SystemTTSEngine::requestPersonalVoiceAccess()
{
    // The answer may come on any thread; the future carries it back to this one.
    auto promise = std::make_shared<QPromise<PersonalVoiceAuthorization>>();
    // Taken before the request is made, so an answer given during the call itself is not lost.
    QFuture<PersonalVoiceAuthorization> answer = promise->future();
    promise->start();
    m_synthesizer->requestPersonalVoiceAuthorization([promise](PersonalVoiceAuthorization status) {
        promise->addResult(status);
        // Finishing is what lets the waiting coroutine go on, so the result has to be added first.
        promise->finish();
    });
    co_return co_await answer;
}
