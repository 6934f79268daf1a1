#include "app/AppCoordinator.h"

#include "base/AppPaths.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/FullRunCostMemory.h"
#include "dictation/KeptRecording.h"
#include "dictation/ModelFileRecord.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "speech/TextToSpeechService.h"
#include "summarization/Wakeup.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <span>
#include <utility>

Q_LOGGING_CATEGORY(lcAppCoordinator, "com.parlanscribe.AppCoordinator")

namespace {
// A recording must be longer than this to be recognised once more as a whole (5 s at 16 kHz).
constexpr std::size_t kRetranscriptionMinimumSamples = 80000;
}  // namespace

AppCoordinator::AppCoordinator(AppState& appState, TranscriptionHistoryManager& historyManager,
                               TextToSpeechService& speech, RecognitionModel& recognitionModel,
                               const DesktopSession& session, Managers managers, QObject* parent)
    : QObject(parent), m_appState(appState), m_historyManager(historyManager), m_speech(speech),
      m_recognitionModel(recognitionModel),
      m_permissionManager(managers.permissionManager ? std::move(managers.permissionManager)
                                                     : std::make_unique<PermissionManager>(session)),
      m_textInserter(managers.textInserter ? std::move(managers.textInserter)
                                           : std::make_unique<TextInserter>(
                                                 session.createPasteKeystroke(),
                                                 session.createUserInputWatch(combinationOf(appState.settings().hotkey)),
                                                 session.createSelectionRequestWatch())),
      m_modelManager(managers.modelManager ? std::move(managers.modelManager) : std::make_unique<ModelManager>()),
      m_hotkeyManager(managers.hotkeyManager ? std::move(managers.hotkeyManager)
                                             : std::make_unique<HotkeyManager>(appState.settings().hotkey, session)),
      // The settings' model takes effect at the next start, as the settings window says.
      m_modelInfo(ModelInfo::named(appState.settings().modelName))
{
    // The listener calls back on the main thread; a QPointer keeps a late call harmless.
    m_hotkeyManager->setOnHotkey([self = QPointer(this)](HotkeyManager::PressTime pressedAt) {
        if (self) self->handleHotkeyPress(pressedAt);
    });
    // The status line and a press's answer tell a download from before its first byte.
    connect(m_modelManager.get(), &ModelManager::downloadingChanged, &m_appState, &AppState::setModelDownloading);
}

AppCoordinator::~AppCoordinator()
{
    // Quitting mid-dictation: end the captures and the recognitions in flight before the pieces go.
    std::vector<DictationPtr> dictations(m_finishing.begin(), m_finishing.end());
    if (m_current) dictations.push_back(m_current);
    for (const DictationPtr& dictation : dictations) {
        if (dictation->pass) dictation->pass->cancel();
        dictation->levelMonitorCancelled.cancel();
        if (dictation->pipeline) dictation->pipeline->stop();
        teardownCapture(*dictation);
    }
    if (m_keptPass) m_keptPass->cancel();
    // A skipped re-transcription or a live chunk may still be recognising on the engine's thread,
    // and its task keeps the engine alive. Its result is read by nobody now: it is aborted, and a
    // large model's encoder step that does not see the abort for seconds is left to end on its own
    // (main then ends the process without the libraries' teardown under it).
    if (const std::shared_ptr<WhisperEngine>& engine = m_recognitionModel.engine(); engine && !engine->abortAndWait())
        qCInfo(lcAppCoordinator) << "The recognition in flight is left to end with the process.";
}

void AppCoordinator::handleHotkey()
{
    if (m_keeping || m_quitting) {
        qCInfo(lcAppCoordinator) << "Press refused: the dictations are being kept"
                                 << (m_quitting ? "as the application ends." : "for the session's end.");
        emit pressRefusedWhileKeeping(m_quitting);
        return;
    }
    // The dictation that owns the status answers: it stops, or its final pass is skipped (the
    // status shows the pass, with Skip). A model load's status in the meantime changes nothing.
    if (const DictationPtr dictation = m_current) {
        if (dictation->state == Dictation::State::Recording) stopRecording();
        else skipRetranscription();
        return;
    }
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Loading) {
        // The status line shows the download or load under way; the press still gets an answer.
        qCInfo(lcAppCoordinator) << "Press refused: the model is loading.";
        emit pressWhileModelLoads();
        return;
    }
    // Idle, a failed start (the next toggle tries again), or dictations that have let go of the
    // status: completing their text, pasting it, or cancelled and still ending.
    startRecording();
}

void AppCoordinator::handleHotkeyPress(HotkeyManager::PressTime pressedAt)
{
    // The hotkey is held from the first start so that it never reaches the guide's window as keys;
    // until the guide is finished it is the guide's test step's, and anywhere else it only answers.
    if (!m_appState.settings().hasCompletedOnboarding && m_guideView != GuideView::TestStep) {
        qCInfo(lcAppCoordinator) << "Hotkey pressed before the first-run guide was finished";
        emit hotkeyAwaitsGuide();
        return;
    }
    // Taken up only once the load had ended (the GUI thread was held meanwhile): it is answered as
    // what it was, never as a start that nobody asked for then.
    if (!m_current && !m_loadInProgress && pressedAt >= m_loadStartedAt && pressedAt <= m_loadEndedAt) {
        qCInfo(lcAppCoordinator) << "Press refused: it was made while the model loaded.";
        emit pressWhileModelLoads();
        return;
    }
    handleHotkey();
}

// --- set-up and model loading ---

QCoro::Task<> AppCoordinator::setup()
{
    QPointer self(this);
    // Held first, before anything that may wait: a press from now on is answered instead of
    // reaching the focused application unheard (the model loading, a sound server that does not
    // answer the microphone's check).
    startHotkey();

    const bool prompted = m_appState.settings().hasPromptedForAccessibility;
    const bool trusted = m_permissionManager->checkAccessibility(!prompted);
    qCInfo(lcAppCoordinator) << "Accessibility enabled:" << trusted;
    m_permissionManager->checkAutomationPermission();
    if (!prompted) {
        m_appState.changeSettings([](UserSettings& settings) { settings.hasPromptedForAccessibility = true; });
    }

    // The microphone's check waits out the capture's bound on a sound server that does not answer:
    // the load goes on beside it.
    auto checking = m_permissionManager->checkMicrophone();
    auto loading = loadModel();
    co_await std::move(loading);
    if (!self) co_return;
    const std::optional<AppError> microphone = co_await std::move(checking);
    if (!self) co_return;
    // Shown once the load has settled, unless the status line has something else to show.
    if (microphone && m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Idle) fail(*microphone);
}

void AppCoordinator::startHotkey()
{
    const bool wasShown = m_appState.pipelineStatus().appError()
        && m_appState.pipelineStatus().appError()->kind() == AppError::Kind::HotkeyUnavailable;
    registerHotkey();
    // A failed model load or a dictation keeps the status line; the hotkey's problem shows as soon
    // as dictation settles back to idle.
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Idle || wasShown) settle();
}

bool AppCoordinator::registerHotkey()
{
    const Result<void, HotkeyError> started = m_hotkeyManager->start();
    if (started) {
        if (m_hotkeyError) qCInfo(lcAppCoordinator) << "Global hotkey registered after all.";
        m_hotkeyError.reset();
        return true;
    }
    const bool news = m_hotkeyError != started.error();
    m_hotkeyError = started.error();
    if (news) emit hotkeyUnavailable(started.error());
    return false;
}

void AppCoordinator::settle()
{
    if (m_hotkeyError) fail(AppError::hotkeyUnavailable(L10n::text(localisationKey(*m_hotkeyError))));
    else m_appState.setPipelineStatus(PipelineStatus::idle());
}

QCoro::Task<> AppCoordinator::loadModel(ModelManager::ProgressHandler onProgress)
{
    QPointer self(this);
    // Two loads racing would each store their own engine; let them take turns instead.
    while (m_loadInProgress) {
        co_await qCoro(this, &AppCoordinator::modelLoadFinished);
        if (!self) co_return;
    }
    m_loadInProgress = true;
    m_loadStartedAt = std::chrono::steady_clock::now();
    m_appState.setPipelineStatus(PipelineStatus::loading());
    // A retried download starts from nothing: the last attempt's fraction would be a lie.
    m_appState.setModelDownloadProgress(0);
    const ModelInfo info = m_modelInfo;

    std::optional<AppError> failure;
    // Always through the store: a file that is there is checked (once; the store remembers the
    // result), and one that fails the check is replaced by a verified download, never loaded.
    ModelManager::ProgressHandler report = [self, onProgress = std::move(onProgress)](double fraction) {
        if (!self) return;
        self->m_appState.setModelDownloadProgress(fraction);
        if (onProgress) onProgress(fraction);
    };
    // Named before awaiting: the GCC 12 coroutine rule (README).
    auto ensuring = m_modelManager->ensureModel(info, std::move(report));
    auto ensured = co_await std::move(ensuring);
    if (!self) co_return;
    QString path;
    if (ensured) {
        path = *ensured;
        qCInfo(lcAppCoordinator) << "Model path:" << QFileInfo(path).fileName();
    } else {
        qCCritical(lcAppCoordinator).noquote() << "Model loading failed:" << L10n::logText(ensured.error());
        failure = AppError::modelUnavailable(ensured.error().errorDescription());
    }

    if (!failure) {
        qCInfo(lcAppCoordinator) << "Loading whisper engine...";
        // Reading and preparing the weights takes seconds, and so does a sibling's state: keep the
        // interface responsive meanwhile.
        auto loading = QtConcurrent::run([path, costs = FullRunCostMemory::fileIn(AppPaths::dataDirectoryPath()),
                                          withSibling = m_recognitionModel.wantsSibling()] {
            return RecognitionModel::load(path, costs, withSibling);
        });
        auto loaded = co_await loading;
        if (!self) co_return;
        if (loaded) {
            qCInfo(lcAppCoordinator) << "Whisper engine created";
            // A recording under way keeps the engine its live recognition started with.
            m_recognitionModel.setEngine(std::move(*loaded), path);
            m_appState.setModelLoaded(true);
            m_loadError.reset();
            settle();
            qCInfo(lcAppCoordinator) << "Model loaded successfully";
            if (!std::exchange(m_keptLookedFor, true)) recogniseKeptDictations();
        } else {
            qCCritical(lcAppCoordinator).noquote() << "Model loading failed:" << L10n::logText(loaded.error());
            // The file is there but whisper.cpp refuses it: damaged. Its check is forgotten, so a
            // retry hashes it again and replaces it when it no longer matches.
            ModelFileRecord::forget(path);
            failure = AppError::modelCorrupted(QDir::toNativeSeparators(path));
        }
    }
    // Each failure was logged above, in English: the error's text here is for the screen, and
    // the store's description inside it is already in the desktop's language.
    if (failure) {
        m_loadError = failure;
        fail(*failure);
        emit modelLoadFailed(*failure);
    }

    m_loadEndedAt = std::chrono::steady_clock::now();
    m_loadInProgress = false;
    emit modelLoadFinished();
}

// --- one recording ---

void AppCoordinator::startRecording()
{
    // One dictation records at a time (a model load's status must not let a second one start).
    if (m_current) {
        qCInfo(lcAppCoordinator) << "Start ignored: a dictation is under way.";
        return;
    }
    m_speech.stopAll();

    m_appState.setCurrentTranscription({});
    m_appState.setConfirmedText({});
    m_appState.setPendingText({});
    m_appState.setRetranscriptionProgress(0);
    m_appState.setLastError(std::nullopt);
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Error)
        m_appState.setPipelineStatus(PipelineStatus::idle());
    // A start from the menu or the panel is the user trying again: so is the hotkey.
    if (m_hotkeyError) registerHotkey();

    const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
    if (!m_appState.isModelLoaded() || !engine) {
        // The cause of a failed load stays in view until the next load.
        const AppError error = m_loadError.value_or(AppError(AppError::Kind::ModelNotLoaded));
        fail(error);
        emit startRefused(error);
        return;
    }

    AudioCapture::Options options;
    options.deviceId = m_audioDeviceId;
    auto audio = std::make_unique<AudioEngine>(options);
    if (auto started = audio->start(); !started) {
        qCCritical(lcAppCoordinator).noquote() << "Audio engine start failed:" << L10n::logText(started.error());
        fail(AppError(AppError::Kind::MicrophoneUnavailable));
        emit startRefused(AppError(AppError::Kind::MicrophoneUnavailable));
        return;
    }
    // Each dictation has its own capture and live recognition: one whose final pass was skipped
    // may still be ending while the next one records.
    auto dictation = std::make_shared<Dictation>();
    dictation->id = ++m_dictation;
    dictation->startedAt = QDateTime::currentDateTimeUtc();
    dictation->language = recognitionCode(m_appState.settings().language);
    dictation->recordId = QUuid::createUuid();
    // Written as it is recorded, so that a quit only closes it and a crash or a kill keeps it too.
    dictation->recordingFile = std::make_shared<RecordingWriter>(AppPaths::dataDirectoryPath(), dictation->startedAt,
                                                                 dictation->language, dictation->recordId);
    dictation->audio = std::move(audio);
    dictation->pipeline = std::make_unique<TranscriptionPipeline>(engine);
    m_current = dictation;
    if (m_keptPass && !m_keptPassGaveWay) {
        // The user's dictation comes first: the recognition of a kept recording frees the engine
        // at once, and goes on once this dictation's text is done.
        qCInfo(lcAppCoordinator) << "The recognition of a kept recording gives way to the dictation.";
        m_keptPassGaveWay = true;
        m_keptPass->cancel();
    }

    runLevelMonitor(dictation->audio->audioLevels(), dictation->levelMonitorCancelled);
    m_appState.setPipelineStatus(PipelineStatus::recording());

    // The language and dictionary of a recording are those in force when it started.
    const UserSettings settings = m_appState.settings();
    dictation->pipeline->start(dictation->audio->audioBuffers(), recognitionCode(settings.language), settings.dictionary,
                               [self = QPointer(this), id = dictation->id](const QString& confirmed, const QString& pending) {
                                   if (self && self->m_dictation == id) self->handlePipelineResult(confirmed, pending);
                               },
                               TranscriptionPipeline::silenceThresholdFor(settings.vadSensitivity),
                               [file = dictation->recordingFile](std::span<const float> samples) { file->append(samples); });
    // Last: a capture that has failed already ends the dictation and tears it down before this returns.
    watchCapture(dictation);
}

QCoro::Task<> AppCoordinator::watchCapture(DictationPtr dictation)
{
    QPointer self(this);
    auto opening = dictation->audio->opened();
    const Result<void, AudioEngineError> opened = co_await std::move(opening);
    if (!self) co_return;
    if (opened) {
        if (!dictation->audio) co_return;  // stopped, cancelled or kept meanwhile
        auto losing = dictation->audio->lost();
        const std::optional<AudioEngineError> lost = co_await std::move(losing);
        if (!lost || !self || m_current != dictation || dictation->state != Dictation::State::Recording) co_return;
        // What was recorded until then is the dictation's: it ends as at a stop, and says why.
        qCCritical(lcAppCoordinator).noquote() << "The recording stopped: the sound server ended the capture:" << L10n::logText(*lost);
        dictation->captureLost = true;
        stopRecording();
        emit captureLost(lost->appError());
        co_return;
    }
    if (m_current != dictation || dictation->state != Dictation::State::Recording) {
        // Stopped, cancelled or kept meanwhile: they end the dictation, with what it recorded.
        qCInfo(lcAppCoordinator) << "The recording ended before the microphone opened.";
        co_return;
    }
    // The press that started it is answered now: the microphone did not open.
    qCCritical(lcAppCoordinator).noquote() << "Audio engine start failed:" << L10n::logText(opened.error());
    ++m_dictation;  // the panel's texts are no dictation's any more
    m_current.reset();
    dictation->state = Dictation::State::Done;
    dictation->levelMonitorCancelled.cancel();
    teardownCapture(*dictation);
    removeRecordingFile(std::exchange(dictation->recordingFile, nullptr), false);
    m_appState.setAudioLevel(0);
    emit panelDismissRequested();
    const AppError error = opened.error().appError();
    fail(error);
    emit startRefused(error);
    auto stopping = dictation->pipeline->stop();
    co_await std::move(stopping);
}

QCoro::Task<> AppCoordinator::runLevelMonitor(std::shared_ptr<AudioStream<float>> levels, CancelFlag cancelled)
{
    QPointer self(this);
    bool first = true;
    // Each captured buffer brings one level, so the first level marks the first audio.
    while (auto level = co_await levels->next()) {
        if (cancelled.isCancelled() || !self) co_return;
        if (std::exchange(first, false)) emit self->captureStarted();
        self->m_appState.setAudioLevel(*level);
    }
}

void AppCoordinator::handlePipelineResult(const QString& confirmed, const QString& pending)
{
    m_appState.setConfirmedText(confirmed);
    m_appState.setPendingText(pending);
    m_appState.setCurrentTranscription(pending.isEmpty() ? confirmed : confirmed + QLatin1Char(' ') + pending);
    qCInfo(lcAppCoordinator).noquote() << "Transcription: confirmed=" + Log::redacted(confirmed)
                                       << "pending=" + Log::redacted(pending);
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Recording)
        m_appState.setPipelineStatus(PipelineStatus::transcribing());
}

void AppCoordinator::stopRecording()
{
    const DictationPtr dictation = m_current;
    // A second press while the recording is being stopped must not finish the same text twice.
    if (!dictation || dictation->state != Dictation::State::Recording) {
        qCInfo(lcAppCoordinator) << "Stop pressed with no recording under way.";
        return;
    }
    dictation->state = Dictation::State::Stopping;
    m_finishing.push_back(dictation);
    dictation->levelMonitorCancelled.cancel();
    m_appState.setAudioLevel(0);
    if (!finalPassDue(dictation->pipeline->fullRecordingBuffer().size())) {
        // There is nothing to skip: the live text is made whole while the next dictation may
        // start, as after Skip, and is kept and pasted in its turn.
        qCInfo(lcAppCoordinator) << "Stopped without a final pass; a press starts the next dictation.";
        dictation->skipped = true;
        release(m_appState.settings().insertionMode);
    } else {
        // The panel takes its final-pass look at once: the live chunk in flight may take a moment
        // to see its abort on a busy machine, and a press meanwhile skips the pass, as the panel
        // shows.
        m_appState.setPipelineStatus(PipelineStatus::retranscribing());
        // Moving from the stop: the chunk's abort and the pass's start have no measure of their own.
        m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
    }
    runStopSequence(dictation);
}

bool AppCoordinator::finalPassDue(std::size_t recordedSamples) const
{
    // Live chunks see a narrowed encoder context, so a short recording always gets one
    // full-context pass: it gives the better text, and takes seconds on a CPU like the long
    // recordings' pass, so the panel shows it the same way, with its progress and Skip.
    return m_recognitionModel.engine()
        && (recordedSamples <= kRetranscriptionMinimumSamples || m_appState.settings().enableFinalRetranscription);
}

QCoro::Task<> AppCoordinator::runStopSequence(DictationPtr dictation)
{
    QPointer self(this);
    // The microphone is let go at the press: no later sample belongs to the dictation, and the
    // live chunk in flight may wait seconds for a busy engine. What was captured before is still
    // queued for the pipeline.
    teardownCapture(*dictation);
    emit captureStopped();
    // Live recognition ends at once; what it has not covered (the chunk in flight, the tail,
    // stretches skipped to keep up) is recognised below, so no word is lost whatever the settings.
    auto finishing = dictation->pipeline->finish();
    TranscriptionPipeline::Finished live = co_await std::move(finishing);
    if (!self || dictation->state != Dictation::State::Stopping) co_return;  // cancelled or kept meanwhile
    emit liveRecognitionEnded();
    if (ownsPanel(*dictation)) {
        m_appState.setAudioLevel(0);
        promotePendingText();
    }
    setText(*dictation, live.text);

    const UserSettings settings = m_appState.settings();
    dictation->language = recognitionCode(settings.language);
    dictation->dictionary = settings.dictionary;
    dictation->replacementCut = live.replacementCut;
    const bool passDue = finalPassDue(live.recording.size());
    dictation->live = std::move(live);
    if (dictation->text.trimmed().isEmpty()
        && FinalRetranscriber::audibleStretches(dictation->live->recording, dictation->live->silenceThreshold).empty()) {
        // Nothing above the silence threshold: no recognition could find a word.
        qCInfo(lcAppCoordinator) << "Nothing louder than the silence threshold was recorded; no final pass.";
        dictation->noWords = NoWords::NothingHeard;
        co_await finishTranscription(dictation);
        co_return;
    }
    const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
    if (engine && !dictation->skipped && passDue) {
        dictation->state = Dictation::State::FinalPass;
        m_appState.setPipelineStatus(PipelineStatus::retranscribing());
        m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
        runRetranscription(dictation, engine);
    } else {
        co_await completeAndFinish(dictation);
    }
}

void AppCoordinator::promotePendingText()
{
    const QString pending = m_appState.pendingText();
    if (pending.isEmpty()) return;
    const QString confirmed = m_appState.confirmedText();
    m_appState.setConfirmedText(confirmed.isEmpty() ? pending : confirmed + QLatin1Char(' ') + pending);
    m_appState.setPendingText({});
    m_appState.setCurrentTranscription(m_appState.confirmedText());
}

void AppCoordinator::setText(Dictation& dictation, const QString& text)
{
    dictation.text = text;
    if (!ownsPanel(dictation)) return;
    m_appState.setConfirmedText(text);
    m_appState.setPendingText({});
    m_appState.setCurrentTranscription(text);
}

QCoro::Task<> AppCoordinator::runRetranscription(DictationPtr dictation, std::shared_ptr<WhisperEngine> engine)
{
    QPointer self(this);
    auto retranscriber = std::make_shared<FinalRetranscriber>();
    dictation->pass = retranscriber;
    FinalRetranscriber::ProgressHandler onProgress = [self, dictation](double fraction) {
        if (self && self->m_current == dictation) self->m_appState.setRetranscriptionProgress(fraction);
    };
    const TranscriptionPipeline::Finished& live = *dictation->live;
    auto retranscription = retranscriber->retranscribe(live.recording, dictation->language, dictation->dictionary,
                                                       std::move(engine), std::move(onProgress), live.detectedLanguage);
    auto result = co_await std::move(retranscription);
    // Whoever skipped, cancelled or kept the dictation finishes it; this task only reports.
    if (!self || dictation->pass != retranscriber) {
        if (!result && result.error().kind == WhisperError::Kind::Aborted)
            qCInfo(lcAppCoordinator) << "Retranscription cancelled, keeping streaming text";
        co_return;
    }
    dictation->pass.reset();
    if (!dictation->replacementCut) dictation->replacementCut = retranscriber->replacementCut();
    if (result && !result->trimmed().isEmpty()) {
        dictation->live.reset();
        setText(*dictation, *result);
        qCInfo(lcAppCoordinator).noquote() << "Retranscription complete:" << Log::redacted(*result);
        co_await finishTranscription(dictation);
        co_return;
    }
    if (result && dictation->text.trimmed().isEmpty() && retranscriber->replacementsTookEveryWord()) {
        // Recognising the stretches again would end the same way, through the same dictionary.
        qCInfo(lcAppCoordinator) << "The dictionary's replacements took every word of the final pass.";
        dictation->noWords = NoWords::ReplacedAway;
        dictation->live.reset();  // nor is the recording kept by a quit, to end so once more
        co_await finishTranscription(dictation);
        co_return;
    }
    // An empty result would throw away what the user saw being recognised: keep the streamed text.
    if (result) qCInfo(lcAppCoordinator) << "Retranscription gave no text, keeping streaming text";
    else qCWarning(lcAppCoordinator).noquote() << "Retranscription failed:" << L10n::logText(result.error());
    co_await completeAndFinish(dictation);
}

QCoro::Task<> AppCoordinator::completeAndFinish(DictationPtr dictation)
{
    QPointer self(this);
    dictation->state = Dictation::State::Completing;
    // There is no pass left to skip: the status and the panel let go, as after Skip, and a press
    // starts the next dictation while this one's text is completed and kept in its turn.
    if (m_current == dictation) {
        qCInfo(lcAppCoordinator) << "Completing the live text; a press starts the next dictation.";
        m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
        release(m_appState.settings().insertionMode);
    }
    const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
    if (dictation->live && !dictation->live->gaps.empty() && engine) {
        auto completion = std::make_shared<FinalRetranscriber>();
        dictation->pass = completion;
        // A copy: the recording stays with the dictation until its text is final, for a quit.
        auto completing = completion->completeLiveText(*dictation->live, dictation->language, dictation->dictionary, engine);
        auto text = co_await std::move(completing);
        if (!self || dictation->pass != completion) co_return;  // cancelled or kept meanwhile
        dictation->pass.reset();
        if (!dictation->replacementCut) dictation->replacementCut = completion->replacementCut();
        if (completion->replacementsTookEveryWord()) dictation->noWords = NoWords::ReplacedAway;
        if (text) setText(*dictation, *text);
        else qCWarning(lcAppCoordinator).noquote() << "Recognising what live recognition skipped failed:"
                                                   << L10n::logText(text.error());
    }
    // Live recognition that kept up leaves nothing to complete: its words may have been taken too.
    if (dictation->live && dictation->live->replacedAway) dictation->noWords = NoWords::ReplacedAway;
    co_await finishTranscription(dictation);
}

void AppCoordinator::skipRetranscription()
{
    const DictationPtr dictation = m_current;
    if (!dictation || dictation->state == Dictation::State::Recording) {
        qCInfo(lcAppCoordinator) << "Skip pressed with no final pass under way.";
        return;
    }
    qCInfo(lcAppCoordinator) << "Skipping retranscription";
    dictation->skipped = true;
    // The panel leaves the final pass at once and a press starts the next dictation; this one's
    // live text is still made whole (the stretches it lacks), then kept and pasted in its turn.
    // Live recognition still ending goes on to that by itself.
    release(m_appState.settings().insertionMode);
    if (dictation->state != Dictation::State::FinalPass) return;
    std::exchange(dictation->pass, nullptr)->cancel();
    completeAndFinish(dictation);
}

void AppCoordinator::release(InsertionMode mode)
{
    m_current.reset();
    if (mode != InsertionMode::InsertOnButton) emit panelDismissRequested();
    // The panel has gone and the status says idle, so a press starts the next dictation, also
    // while a paste still waits to give the clipboard back. A failed paste then stays in the
    // menu's status until the next dictation starts.
    settle();
}

QCoro::Task<> AppCoordinator::finishTranscription(DictationPtr dictation)
{
    QPointer self(this);
    if (dictation->state >= Dictation::State::Final) co_return;  // one finish per dictation
    dictation->state = Dictation::State::Final;
    emit dictationsAdvanced();
    // Texts are kept and pasted in the order the dictations were made; a paste goes once the
    // earlier one's keystroke is out, not held while that window takes its text. Waiting, the
    // dictation leaves the panel: its text is final. A quit keeps every text at once.
    // Resumed from the event loop, never inside the emission that woke it: the emitter (another
    // dictation's finish, a quit's keeping) ends its own step first.
    Wakeup advanced;
    advanced.wakeOn(this, &AppCoordinator::dictationsAdvanced);
    advanced.wakeOn(this, &QObject::destroyed);
    while (!m_keeping && earlierStillToSend(dictation)) {
        if (m_current == dictation) release(m_appState.settings().insertionMode);
        auto waiting = advanced.wait();
        co_await std::move(waiting);
        if (!self || dictation->state != Dictation::State::Final) co_return;  // kept by a quit meanwhile
    }
    // A quit takes the text as copy-only mode does: no paste begins while the process ends.
    const InsertionMode mode = m_keeping ? InsertionMode::CopyOnly : m_appState.settings().insertionMode;
    const QString text = dictation->text;
    if (keepText(*dictation, mode)) {
        std::function<void()> sent = [self, dictation] {
            if (!self || dictation->state != Dictation::State::Pasting) return;
            dictation->state = Dictation::State::Delivering;
            emit self->dictationsAdvanced();
        };
        auto paste = pasteText(text, std::move(sent));
        co_await std::move(paste);
        if (!self) co_return;
    }
    markDone(dictation);
    emit dictationFinished();
}

bool AppCoordinator::earlierStillToSend(const DictationPtr& dictation) const
{
    for (const DictationPtr& earlier : m_finishing) {
        if (earlier == dictation) return false;
        if (earlier->state < Dictation::State::Delivering) return true;
    }
    return false;
}

bool AppCoordinator::keepText(Dictation& dictation, InsertionMode mode)
{
    dictation.state = Dictation::State::Pasting;
    emit finishStarted();
    const QString& text = dictation.text;
    if (!text.trimmed().isEmpty()) {
        // A text a quit cut short keeps its recording too, for the next start to complete the
        // record, which says so; it is dated when the dictation began, as the whole text will be.
        bool incomplete = false;
        if (dictation.cutShort) {
            if (auto writing = keepRecording(dictation, RecordingWriter::Naming::ForItsRecord)) {
                m_keptWrites.push_back(*writing);
                incomplete = true;
            }
        }
        // Kept before the paste waits, so that a quit or a press during the paste loses nothing;
        // written on the store's thread, so the disk's sync holds up neither the paste nor the
        // interface.
        m_historyManager.addRecord(text, dictation.language, TranscriptionSource::Microphone, std::nullopt,
                                   dictation.cutShort ? std::optional(dictation.startedAt) : std::nullopt, dictation.recordId,
                                   incomplete);
        // A crash before the history is on disk keeps the file, for the next start to recognise;
        // one after leaves it to be removed there, as its record's id tells.
        removeRecordingFile(std::exchange(dictation.recordingFile, nullptr), true);
        if (mode == InsertionMode::CopyOnly) m_textInserter->copyToClipboard(text);
    }
    // The text is final: the panel and the status let go of the dictation.
    if (m_current.get() == &dictation) release(mode);
    if (const std::optional<DictionaryEntry> cut = std::exchange(dictation.replacementCut, std::nullopt)) emit replacementsCut(*cut);
    if (text.trimmed().isEmpty()) {
        // At a quit the recording waits for the next start's recognition instead.
        if (m_keeping) {
            if (auto writing = keepRecording(dictation, RecordingWriter::Naming::Kept)) {
                m_keptWrites.push_back(*writing);
                return false;
            }
        } else if (!dictation.captureLost) {
            emit nothingRecognised(dictation.noWords);
        }
        qCInfo(lcAppCoordinator) << "The dictation ended without a word.";
        return false;
    }
    return mode == InsertionMode::AutoInsert;
}

void AppCoordinator::markDone(const DictationPtr& dictation)
{
    dictation->state = Dictation::State::Done;
    dictation->live.reset();
    // Neither its text nor its recording is kept (none, or it was cancelled): its file goes.
    removeRecordingFile(std::exchange(dictation->recordingFile, nullptr), false);
    std::erase(m_finishing, dictation);
    emit dictationsAdvanced();
}

QCoro::Task<> AppCoordinator::insertText()
{
    QPointer self(this);
    const quint64 dictation = m_dictation;
    const QString text = m_appState.confirmedText();
    qCInfo(lcAppCoordinator).noquote() << "insertText called with:" << Log::redacted(text);
    bool pasted = true;
    if (!text.isEmpty()) {
        auto paste = pasteText(text);
        pasted = co_await std::move(paste);
        if (!self) co_return;
    }
    // A dictation started during the paste owns the status.
    if (pasted && m_dictation == dictation) settle();
}

QCoro::Task<bool> AppCoordinator::pasteText(QString text, std::function<void()> onKeystrokeSent)
{
    QPointer self(this);
    const quint64 dictation = m_dictation;
    m_pasting = text;  // a quit meanwhile leaves it on the clipboard
    auto insertion = m_textInserter->insertText(text, std::move(onKeystrokeSent));
    auto pasted = co_await std::move(insertion);
    if (!self) co_return false;
    if (m_pasting == text) m_pasting.reset();
    if (pasted) co_return true;
    // The text stays on the clipboard for the user to paste by hand. A dictation started since
    // owns the status; the user still learns of the failure.
    qCWarning(lcAppCoordinator) << "Paste failed:" << logName(pasted.error());
    if (m_dictation == dictation && !m_current) fail(AppError::pasteFailed(localisationKey(pasted.error())));
    emit pasteFailed(pasted.error());
    co_return false;
}

void AppCoordinator::cancelRecording()
{
    ++m_dictation;  // the panel's texts are no dictation's any more
    const DictationPtr dictation = std::exchange(m_current, nullptr);
    if (dictation) {
        // Nothing of a cancelled dictation is finished later, nor kept by a quit.
        dictation->levelMonitorCancelled.cancel();
        if (dictation->pass) std::exchange(dictation->pass, nullptr)->cancel();
        markDone(dictation);
    }
    // The microphone is let go at once; the live chunk in flight may take a while to end.
    if (dictation) teardownCapture(*dictation);
    [](QPointer<AppCoordinator> self, DictationPtr dictation, quint64 id) -> QCoro::Task<> {
        if (dictation && dictation->pipeline) co_await dictation->pipeline->stop();
        if (!self) co_return;
        if (self->m_dictation != id) co_return;  // a dictation started meanwhile owns the panel
        self->m_appState.setAudioLevel(0);
        self->m_appState.setCurrentTranscription({});
        self->m_appState.setConfirmedText({});
        self->m_appState.setPendingText({});
        self->m_appState.setRetranscriptionProgress(0);
        self->settle();
    }(QPointer(this), dictation, m_dictation);
}

QCoro::Task<> AppCoordinator::keepDictation(AfterKeeping after)
{
    QPointer self(this);
    if (after == AfterKeeping::Quit) m_quitting = true;
    while (m_keeping) {  // a quit during the session's save: one keeps, the other waits
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!self) co_return;
    }
    m_keeping = true;
    QElapsedTimer waited;
    waited.start();
    // What kept recordings are left is recognised at the next start.
    if (m_quitting && m_keptPass) std::exchange(m_keptPass, nullptr)->cancel();
    if (const DictationPtr dictation = m_current; dictation && dictation->state == Dictation::State::Recording) {
        // The words shown are kept, or the recording when none are shown yet.
        qCInfo(lcAppCoordinator) << "Keeping the live text of the recording under way.";
        dictation->levelMonitorCancelled.cancel();
        // Its recording stays the pipeline's (a stop keeps it), for keepRecording() to close its file with.
        dictation->pipeline->stop();
        teardownCapture(*dictation);
        m_appState.setAudioLevel(0);
        promotePendingText();
        dictation->text = m_appState.confirmedText();
        dictation->language = recognitionCode(m_appState.settings().language);
        // Live recognition has not heard the chunk in flight nor the tail, and may have skipped
        // stretches to keep up.
        dictation->cutShort = true;
        dictation->state = Dictation::State::Final;
        m_finishing.push_back(dictation);
    }
    // Final passes and completions under way: their text if it comes soon enough.
    const auto underWay = [this] {
        return std::any_of(m_finishing.begin(), m_finishing.end(), [](const DictationPtr& d) { return d->state < Dictation::State::Final; });
    };
    Wakeup advanced;
    advanced.wakeOn(this, &AppCoordinator::dictationsAdvanced);
    while (underWay()) {
        const std::chrono::milliseconds left = kQuitFinalPassWait - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0) break;
        auto advancing = advanced.wait(left);
        co_await std::move(advancing);
        if (!self) co_return;
    }
    // The rest is kept now, in order: what is still under way keeps its live text, as Skip keeps it.
    for (const DictationPtr& dictation : std::vector(m_finishing.begin(), m_finishing.end())) {
        if (dictation->state >= Dictation::State::Pasting) continue;
        if (dictation->state < Dictation::State::Final) {
            if (dictation->pass) std::exchange(dictation->pass, nullptr)->cancel();
            dictation->cutShort = true;
            if (dictation->state == Dictation::State::Stopping) {
                // Live recognition is still ending: the recording is still the pipeline's, which
                // keepRecording() closes its file with.
                teardownCapture(*dictation);
                if (ownsPanel(*dictation)) {
                    promotePendingText();
                    dictation->text = m_appState.confirmedText();
                }
                dictation->language = recognitionCode(m_appState.settings().language);
            }
            if (dictation->text.trimmed().isEmpty())
                qCInfo(lcAppCoordinator) << "The final pass did not end in time, and there is no live text.";
            else
                qCInfo(lcAppCoordinator) << "The final pass did not end in time; keeping the live text.";
        }
        keepText(*dictation, InsertionMode::CopyOnly);
        markDone(dictation);
    }
    if (m_pasting) {
        // The paste gives nothing back: its text stays on the clipboard, as plain text, which a
        // clipboard manager may keep beyond the process.
        m_textInserter->keepSelections();
        m_textInserter->copyToClipboard(*m_pasting);
    }
    auto keeping = waitForKeeping(kQuitSaveWait);
    const bool saved = co_await std::move(keeping);
    if (!self) co_return;
    if (!saved) qCWarning(lcAppCoordinator) << "The history record is still being written.";
    qCInfo(lcAppCoordinator) << "The dictations were ended in" << waited.elapsed() << "ms.";
    m_keeping = false;
}

std::optional<AppCoordinator::KeptWrite> AppCoordinator::keepRecording(Dictation& dictation, RecordingWriter::Naming naming)
{
    // The pipeline holds the recording until live recognition hands it over, then the dictation
    // until its text is final (none when it is not to be kept).
    const std::vector<float>& recording = dictation.live ? dictation.live->recording : dictation.pipeline->fullRecordingBuffer();
    if (!dictation.recordingFile || recording.empty()) return std::nullopt;
    const QString seconds = QString::number(double(recording.size()) / KeptRecording::kSampleRate, 'f', 1);
    if (naming == RecordingWriter::Naming::Kept)
        qCInfo(lcAppCoordinator).noquote() << QStringLiteral("The dictation has no text; keeping its recording (%1 s) for the next start.").arg(seconds);
    else
        qCInfo(lcAppCoordinator).noquote()
            << QStringLiteral("The dictation's text does not cover its whole recording; keeping the recording (%1 s) for the next start to complete it.")
                   .arg(seconds);
    std::shared_ptr<RecordingWriter> file = std::exchange(dictation.recordingFile, nullptr);
    auto written = file->keep(recording, naming);
    return KeptWrite{std::move(file), std::move(written)};
}

QCoro::Task<> AppCoordinator::removeRecordingFile(std::shared_ptr<RecordingWriter> file, bool afterText)
{
    QPointer self(this);
    if (!file) co_return;
    if (afterText) {
        // Until then the file is all there is of what was said, should the process end.
        auto saving = m_historyManager.waitUntilWritten(kTextOnDiskWait);
        const bool written = co_await std::move(saving);
        if (!self) co_return;
        if (!written) {
            qCWarning(lcAppCoordinator) << "The history is not on disk (its save failed or did not end in time); the dictation's "
                                           "recording stays for the next start.";
            co_return;
        }
    }
    auto removing = AbandonableExecutor::settledWithin(file->remove(), kKeptReadWait);
    const std::optional<bool> removed = co_await std::move(removing);
    if (self && !removed.value_or(false)) qCWarning(lcAppCoordinator) << "A dictation's recording file could not be removed; the next start looks at it.";
}

QCoro::Task<bool> AppCoordinator::waitForKeeping(std::chrono::milliseconds bound)
{
    QPointer self(this);
    QElapsedTimer waited;
    waited.start();
    auto saving = m_historyManager.waitForSaves(bound);
    const bool saved = co_await std::move(saving);
    if (!self) co_return saved;
    for (const KeptWrite& write : std::exchange(m_keptWrites, {})) {
        const std::chrono::milliseconds left =
            std::max(bound - std::chrono::milliseconds(waited.elapsed()), std::chrono::milliseconds(0));
        auto writing = AbandonableExecutor::settledWithin(write.written, left);
        const std::optional<Result<QString, QString>> written = co_await std::move(writing);
        if (!written)
            qCWarning(lcAppCoordinator) << "A dictation's recording was not kept: its writing did not end in time.";
        else if (!*written)
            qCWarning(lcAppCoordinator).noquote() << "A dictation's recording was not kept:" << written->error();
        else
            qCInfo(lcAppCoordinator).noquote() << "A dictation's recording was kept for the next start:" << **written;
    }
    co_return saved;
}

QCoro::Task<> AppCoordinator::recogniseKeptDictations()
{
    QPointer self(this);
    struct Found {
        std::vector<KeptRecording> kept;
        int skipped = 0;
        int swept = 0;
        int recording = 0;
    };
    auto reading = AbandonableExecutor::settledWithin(m_keptFiles.submit([] {
        Found found;
        found.kept = KeptRecording::readAll(AppPaths::dataDirectory(), &found.skipped, &found.swept, &found.recording);
        return found;
    }), kKeptReadWait);
    std::optional<Found> found = co_await std::move(reading);
    if (!self) co_return;
    if (!found) {
        qCWarning(lcAppCoordinator) << "The data folder did not answer; kept recordings are left for a later start.";
        co_return;
    }
    if (found->swept > 0)
        qCInfo(lcAppCoordinator) << found->swept << "unfinished file(s) of an interrupted keeping or recording were removed.";
    if (found->skipped > 0)
        qCWarning(lcAppCoordinator) << found->skipped << "file(s) among the kept recordings are not recordings of ours; left alone.";
    if (found->recording > 0)
        qCInfo(lcAppCoordinator) << found->recording << "recording(s) still being made by a running dictation; left to it.";
    if (found->kept.empty()) co_return;
    qCInfo(lcAppCoordinator) << "Recognising" << found->kept.size() << "kept recording(s).";
    int recognised = 0;
    int firstHourOnly = 0;
    // A quit ends the recognition: what was recovered so far is told all the same.
    const auto tell = qScopeGuard([&self, &recognised, &firstHourOnly] {
        if (!self) return;
        self->m_appState.setKeptRecognitionProgress(std::nullopt);
        if (recognised > 0) emit self->keptDictationsRecognised(recognised, firstHourOnly);
    });
    for (KeptRecording& recording : found->kept) {
        if (!m_recognitionModel.engine() || m_quitting) break;
        const QList<TranscriptionRecord>& records = m_historyManager.records();
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const TranscriptionRecord& r) { return r.id == recording.recordId; });
        // A quit kept the part of its text recognised by then: the whole text goes in its place.
        const bool completes = record != records.end() && record->incomplete;
        if (record != records.end() && !completes) {
            // An earlier start saved its text and could not remove it: only the removal is left.
            auto removing = removeKeptRecording(recording.path);
            const bool removed = co_await std::move(removing);
            if (!self) co_return;
            if (removed) qCInfo(lcAppCoordinator) << "A kept recording already in the history was removed.";
            else qCWarning(lcAppCoordinator) << "A kept recording already in the history could not be removed again.";
            continue;
        }
        const float silenceThreshold = TranscriptionPipeline::silenceThresholdFor(m_appState.settings().vadSensitivity);
        std::vector<TranscriptionPipeline::Gap> audible = FinalRetranscriber::audibleStretches(recording.samples, silenceThreshold);
        const bool heard = !audible.empty();
        const bool cutAtTheHour = qint64(recording.samples.size()) >= KeptRecording::kMaxSamples;
        Result<QString, WhisperError> text = QString();
        const char* noWord = "none recognised";  // why it gave no word, if it gives none
        if (!heard) {
            // As a live dictation of silence ends, with nothing heard: recognition invents words
            // over silence.
            qCInfo(lcAppCoordinator) << "A kept recording holds nothing louder than the silence threshold; not recognised.";
            noWord = "nothing louder than the silence threshold";
        } else {
            m_appState.setKeptRecognitionProgress(AppState::kProgressUnknown);
            auto recognition = recogniseKept(recording, std::move(audible));
            std::optional<KeptText> kept = co_await std::move(recognition);
            if (!self) co_return;
            if (!kept) break;  // the application ends: the files stay
            text = std::move(kept->text);
            if (kept->replacedAway) noWord = "the dictionary's replacements took them all";
        }
        if (!text) {
            qCWarning(lcAppCoordinator).noquote() << "A kept recording could not be recognised; it stays for a later start:"
                                                  << L10n::logText(text.error());
            continue;
        }
        if (heard) qCInfo(lcAppCoordinator).noquote() << "A kept recording was recognised:" << Log::redacted(*text);
        if (text->trimmed().isEmpty()) {
            // The only copy of what was said: it stays, out of the next start's way, where the
            // user is told it is. An incomplete record keeps the part it holds.
            auto settingAside = AbandonableExecutor::settledWithin(
                m_keptFiles.submit([path = recording.path] { return KeptRecording::setAside(path); }), kKeptReadWait);
            const std::optional<Result<QString, QString>> setAside = co_await std::move(settingAside);
            if (!self) co_return;
            if (setAside && *setAside) {
                qCWarning(lcAppCoordinator).noquote()
                    << QStringLiteral("A kept recording gave no word (%1); kept as").arg(QLatin1String(noWord))
                    << QFileInfo(**setAside).fileName();
                emit keptDictationUnrecognised(**setAside);
            } else {
                // The user learns where it stays: without a word it can only be listened to.
                qCWarning(lcAppCoordinator).noquote()
                    << QStringLiteral("A kept recording gave no word (%1) and could not be set aside; it stays for a later start:")
                           .arg(QLatin1String(noWord))
                    << (setAside ? setAside->error() : QStringLiteral("no answer"));
                emit keptDictationNotSetAside(recording.path, setAside ? setAside->error() : QString());
            }
            continue;
        }
        // One record per dictation: the one a quit began, or a new one dated when it was spoken,
        // so it takes its place among the records.
        if (completes && !m_historyManager.completeRecord(recording.recordId, *text)) {
            // The user deleted the record while its recording was recognised: it stays deleted.
            qCInfo(lcAppCoordinator) << "The history record of a kept recording was deleted meanwhile; the recording goes too.";
            auto removing = removeKeptRecording(recording.path);
            const bool removed = co_await std::move(removing);
            if (!self) co_return;
            if (!removed) qCWarning(lcAppCoordinator) << "A kept recording whose record was deleted could not be removed.";
            continue;
        }
        if (completes) {
            qCInfo(lcAppCoordinator) << "The history record a quit left incomplete holds the whole text now.";
        } else {
            m_historyManager.addRecord(*text, recording.language, TranscriptionSource::Microphone, std::nullopt,
                                       recording.spokenAt, recording.recordId);
        }
        ++recognised;
        if (cutAtTheHour) ++firstHourOnly;
        // Removed only once the history holds the text on disk.
        auto saving = m_historyManager.waitUntilWritten(kKeptReadWait);
        const bool saved = co_await std::move(saving);
        if (!self) co_return;
        if (!saved) {
            qCWarning(lcAppCoordinator) << "The history was not written in time; the kept recording stays.";
            continue;
        }
        auto removing = removeKeptRecording(recording.path);
        const bool removed = co_await std::move(removing);
        if (!self) co_return;
        if (removed) qCInfo(lcAppCoordinator) << "A kept recording was recognised, and removed.";
        else qCWarning(lcAppCoordinator) << "A kept recording was recognised but could not be removed.";
    }
}

QCoro::Task<std::optional<AppCoordinator::KeptText>> AppCoordinator::recogniseKept(const KeptRecording& recording,
                                                                                 std::vector<TranscriptionPipeline::Gap> audible)
{
    QPointer self(this);
    // The windows finished so far, kept across the turns given to the user's dictations.
    const auto done = std::make_shared<WindowedRecognition::Done>();
    bool wholeGaveNoText = false;
    while (true) {
        auto waiting = waitForTheEngine();
        const bool free = co_await std::move(waiting);
        if (!self || !free) co_return std::nullopt;
        const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
        if (!engine) co_return std::nullopt;
        const DictionaryConfig dictionary = m_appState.settings().dictionary;
        auto pass = std::make_shared<FinalRetranscriber>();
        m_keptPass = pass;
        m_keptPassGaveWay = false;
        Result<QString, WhisperError> text = QString();
        if (!wholeGaveNoText) {
            if (done->windows > 0) qCInfo(lcAppCoordinator) << "The recognition of a kept recording goes on after" << done->windows << "window(s).";
            FinalRetranscriber::ProgressHandler onProgress = [self, pass](double fraction) {
                if (self && self->m_keptPass == pass) self->m_appState.setKeptRecognitionProgress(fraction);
            };
            // A copy: the samples serve a later turn and the completion below too.
            auto recognition = pass->retranscribe(recording.samples, recording.language, dictionary, engine, std::move(onProgress),
                                                  std::nullopt, done);
            text = co_await std::move(recognition);
        } else {
            // As a live dictation's empty pass falls back on its completion: the stretches above
            // the silence threshold, each in an encoder context fitted to it.
            TranscriptionPipeline::Finished whole;
            whole.gaps = audible;
            whole.recording = recording.samples;
            whole.silenceThreshold = 0;  // the stretches are those above it already
            auto completing = pass->completeLiveText(std::move(whole), recording.language, dictionary, engine);
            text = co_await std::move(completing);
        }
        if (!self || m_keptPass != pass) co_return std::nullopt;  // the application ends
        m_keptPass.reset();
        if (!text && text.error().kind == WhisperError::Kind::Aborted && std::exchange(m_keptPassGaveWay, false)) continue;
        if (!wholeGaveNoText && text && text->trimmed().isEmpty() && !pass->replacementsTookEveryWord()) {
            qCInfo(lcAppCoordinator) << "A kept recording's full pass gave no text; recognising its audible stretches.";
            wholeGaveNoText = true;
            continue;
        }
        co_return KeptText{std::move(text), pass->replacementsTookEveryWord()};
    }
}

bool AppCoordinator::dictationUsesTheEngine() const
{
    return m_current || std::any_of(m_finishing.begin(), m_finishing.end(), [](const DictationPtr& d) {
               return d->state < Dictation::State::Final;
           });
}

QCoro::Task<bool> AppCoordinator::waitForTheEngine()
{
    QPointer self(this);
    Wakeup advanced;
    advanced.wakeOn(this, &AppCoordinator::dictationsAdvanced);
    while (!m_quitting && dictationUsesTheEngine()) {
        // Not every way a dictation lets go of the engine is signalled (a start the microphone
        // refuses): it is looked at again now and then.
        auto waiting = advanced.wait(std::chrono::milliseconds(500));
        co_await std::move(waiting);
        if (!self) co_return false;
    }
    co_return !m_quitting;
}

QCoro::Task<bool> AppCoordinator::removeKeptRecording(QString path)
{
    auto removing = AbandonableExecutor::settledWithin(m_keptFiles.submit([path] { return KeptRecording::remove(path); }), kKeptReadWait);
    co_return (co_await std::move(removing)).value_or(false);
}

void AppCoordinator::teardownCapture(Dictation& dictation)
{
    if (dictation.audio) dictation.audio->stop();
    dictation.audio.reset();
}

void AppCoordinator::fail(const AppError& error)
{
    m_appState.setLastError(error);
    m_appState.setPipelineStatus(PipelineStatus::error(error));
}
