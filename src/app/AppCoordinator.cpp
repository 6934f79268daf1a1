#include "app/AppCoordinator.h"

#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/ModelFileRecord.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "speech/TextToSpeechService.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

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
                                                 session.createUserInputWatch(combinationOf(appState.settings().hotkey)))),
      m_modelManager(managers.modelManager ? std::move(managers.modelManager) : std::make_unique<ModelManager>()),
      m_hotkeyManager(managers.hotkeyManager ? std::move(managers.hotkeyManager)
                                             : std::make_unique<HotkeyManager>(appState.settings().hotkey, session)),
      // The settings' model takes effect at the next start, as the settings window says.
      m_modelInfo(ModelInfo::named(appState.settings().modelName))
{
    // The listener calls back on the main thread; a QPointer keeps a late call harmless.
    m_hotkeyManager->setOnHotkey([self = QPointer(this)] {
        if (self) self->handleHotkeyPress();
    });
}

AppCoordinator::~AppCoordinator()
{
    // Quitting mid-dictation: end the capture and the recognition in flight before the pieces go.
    if (m_retranscriber) m_retranscriber->cancel();
    if (m_completion) m_completion->cancel();
    cancelLevelMonitor();
    teardownCapture();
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
        qCInfo(lcAppCoordinator) << "Press ignored: the dictation is being kept, the application is ending.";
        return;
    }
    switch (m_appState.pipelineStatus().kind()) {
    case PipelineStatus::Kind::Idle:
    // A failed start must not leave dictation unreachable: the next toggle tries again.
    case PipelineStatus::Kind::Error:
        startRecording();
        break;
    case PipelineStatus::Kind::Recording:
    case PipelineStatus::Kind::Transcribing:
        stopRecording();
        break;
    case PipelineStatus::Kind::Retranscribing:
        skipRetranscription();
        break;
    case PipelineStatus::Kind::Loading:
        // The status line shows the download or load under way; the press still gets an answer.
        emit startRefused(AppError(AppError::Kind::ModelNotLoaded));
        break;
    case PipelineStatus::Kind::Inserting:
        break;
    }
}

void AppCoordinator::handleHotkeyPress()
{
    // The hotkey is held from the first start so that it never reaches the guide's window as keys;
    // until the guide is finished it is the guide's test step's, and anywhere else it only answers.
    if (!m_appState.settings().hasCompletedOnboarding && m_guideView != GuideView::TestStep) {
        qCInfo(lcAppCoordinator) << "Hotkey pressed before the first-run guide was finished";
        emit hotkeyAwaitsGuide();
        return;
    }
    handleHotkey();
}

// --- set-up and model loading ---

QCoro::Task<> AppCoordinator::setup()
{
    QPointer self(this);
    const bool microphone = co_await m_permissionManager->requestMicrophoneAccess();
    if (!self) co_return;
    if (!microphone) fail(AppError(AppError::Kind::MicrophoneUnavailable));

    const bool prompted = m_appState.settings().hasPromptedForAccessibility;
    const bool trusted = m_permissionManager->checkAccessibility(!prompted);
    qCInfo(lcAppCoordinator) << "Accessibility enabled:" << trusted;
    m_permissionManager->checkAutomationPermission();
    if (!prompted) {
        m_appState.changeSettings([](UserSettings& settings) { settings.hasPromptedForAccessibility = true; });
    }

    co_await loadModel();
    if (!self) co_return;
    // The hotkey starts whatever the load gave: a later start then reports what is missing.
    startHotkey();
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
        // Reading and preparing the weights takes seconds: keep the interface responsive meanwhile.
        auto loading = QtConcurrent::run([path] { return WhisperEngine::load(path); });
        auto loaded = co_await loading;
        if (!self) co_return;
        if (loaded) {
            qCInfo(lcAppCoordinator) << "Whisper engine created";
            if (m_pipeline) co_await m_pipeline->stop();
            if (!self) co_return;
            m_recognitionModel.setEngine(*loaded, path);
            m_pipeline = std::make_unique<TranscriptionPipeline>(m_recognitionModel.engine());
            m_appState.setModelLoaded(true);
            m_loadError.reset();
            settle();
            qCInfo(lcAppCoordinator) << "Model loaded successfully";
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

    m_loadInProgress = false;
    emit modelLoadFinished();
}

// --- one recording ---

void AppCoordinator::startRecording()
{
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

    if (!m_appState.isModelLoaded() || !m_pipeline) {
        // The cause of a failed load stays in view until the next load.
        const AppError error = m_loadError.value_or(AppError(AppError::Kind::ModelNotLoaded));
        fail(error);
        emit startRefused(error);
        return;
    }

    AudioCapture::Options options;
    options.deviceId = m_audioDeviceId;
    auto engine = std::make_unique<AudioEngine>(options);
    if (auto started = engine->start(); !started) {
        qCCritical(lcAppCoordinator).noquote() << "Audio engine start failed:" << L10n::logText(started.error());
        fail(AppError(AppError::Kind::MicrophoneUnavailable));
        emit startRefused(AppError(AppError::Kind::MicrophoneUnavailable));
        return;
    }
    m_audioEngine = std::move(engine);
    ++m_dictation;
    m_replacementCut.reset();
    m_stopInProgress = false;
    m_finishStarted = false;
    m_skipRequested = false;

    m_levelMonitorCancelled = CancelFlag();
    runLevelMonitor(m_audioEngine->audioLevels(), m_levelMonitorCancelled);
    m_appState.setPipelineStatus(PipelineStatus::recording());

    // The language and dictionary of a recording are those in force when it started.
    const UserSettings settings = m_appState.settings();
    m_pipeline->start(m_audioEngine->audioBuffers(), recognitionCode(settings.language), settings.dictionary,
                      [self = QPointer(this)](const QString& confirmed, const QString& pending) {
                          if (self) self->handlePipelineResult(confirmed, pending);
                      },
                      TranscriptionPipeline::silenceThresholdFor(settings.vadSensitivity));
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
    // A second press while the recording is being stopped must not finish the same text twice.
    if (m_stopInProgress) return;
    m_stopInProgress = true;
    cancelLevelMonitor();
    // The panel takes its final-pass look at once: the live chunk in flight may take seconds to
    // see its abort on a busy machine, and a press meanwhile skips the pass, as the panel shows.
    m_appState.setAudioLevel(0);
    m_appState.setPipelineStatus(PipelineStatus::retranscribing());
    // Moving from the stop: the chunk's abort and the pass's start have no measure of their own.
    m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
    runStopSequence();
}

QCoro::Task<> AppCoordinator::runStopSequence()
{
    QPointer self(this);
    // Live recognition ends at once; what it has not covered (the chunk in flight, the tail,
    // stretches skipped to keep up) is recognised below, so no word is lost whatever the settings.
    const quint64 dictation = m_dictation;
    TranscriptionPipeline::Finished live;
    if (m_pipeline) {
        auto finishing = m_pipeline->finish();
        live = co_await std::move(finishing);
        if (!self || m_dictation != dictation) co_return;  // cancelled meanwhile
    }
    emit liveRecognitionEnded();
    teardownCapture();
    emit captureStopped();
    m_appState.setAudioLevel(0);
    promotePendingText();

    const UserSettings settings = m_appState.settings();
    const std::optional<QString> language = recognitionCode(settings.language);
    const bool longRecording = live.recording.size() > kRetranscriptionMinimumSamples;
    std::vector<float> recording = live.recording;
    const std::optional<QString> detected = live.detectedLanguage;
    m_replacementCut = live.replacementCut;
    m_live = LiveResult{std::move(live), language, settings.dictionary};
    const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
    if (!engine) {
        co_await finishTranscription();
    } else if (m_skipRequested) {
        co_await finishWithLiveText();
    } else if (!longRecording || settings.enableFinalRetranscription) {
        // Live chunks see a narrowed encoder context, so a short recording always gets one
        // full-context pass: it gives the better text, and takes seconds on a CPU like the long
        // recordings' pass, so the panel shows it the same way, with its progress and Skip.
        m_appState.setPipelineStatus(PipelineStatus::retranscribing());
        m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
        runRetranscription(std::move(recording), language, detected, settings.dictionary, engine);
    } else {
        co_await finishWithLiveText();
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

QCoro::Task<> AppCoordinator::runRetranscription(std::vector<float> samples, std::optional<QString> language,
                                                 std::optional<QString> detectedLanguage, DictionaryConfig dictionary,
                                                 std::shared_ptr<WhisperEngine> engine)
{
    QPointer self(this);
    auto retranscriber = std::make_shared<FinalRetranscriber>();
    m_retranscriber = retranscriber;
    FinalRetranscriber::ProgressHandler onProgress = [self](double fraction) {
        if (self) self->m_appState.setRetranscriptionProgress(fraction);
    };
    auto retranscription = retranscriber->retranscribe(std::move(samples), std::move(language), std::move(dictionary),
                                                       std::move(engine), std::move(onProgress),
                                                       std::move(detectedLanguage));
    auto result = co_await std::move(retranscription);
    // Whoever skipped or cancelled finishes the dictation; this task only reports.
    if (!self || m_retranscriber != retranscriber) {
        if (!result && result.error().kind == WhisperError::Kind::Aborted)
            qCInfo(lcAppCoordinator) << "Retranscription cancelled, keeping streaming text";
        co_return;
    }
    m_retranscriber.reset();
    if (!m_replacementCut) m_replacementCut = retranscriber->replacementCut();
    if (result && !result->trimmed().isEmpty()) {
        m_live.reset();
        m_appState.setConfirmedText(*result);
        m_appState.setCurrentTranscription(*result);
        qCInfo(lcAppCoordinator).noquote() << "Retranscription complete:" << Log::redacted(*result);
        co_await finishTranscription();
        co_return;
    }
    // An empty result would throw away what the user saw being recognised: keep the streamed text.
    if (result) qCInfo(lcAppCoordinator) << "Retranscription gave no text, keeping streaming text";
    else qCWarning(lcAppCoordinator).noquote() << "Retranscription failed:" << L10n::logText(result.error());
    co_await finishWithLiveText();
}

QCoro::Task<> AppCoordinator::completeLiveText()
{
    QPointer self(this);
    std::optional<LiveResult> live = std::exchange(m_live, std::nullopt);
    const std::shared_ptr<WhisperEngine> engine = m_recognitionModel.engine();
    if (!live || live->finished.gaps.empty() || !engine) co_return;
    const quint64 dictation = m_dictation;
    auto completion = std::make_shared<FinalRetranscriber>();
    m_completion = completion;
    auto completing = completion->completeLiveText(std::move(live->finished), std::move(live->language),
                                                   std::move(live->dictionary), engine);
    auto text = co_await std::move(completing);
    if (!self || m_dictation != dictation) co_return;
    m_completion.reset();
    if (!m_replacementCut) m_replacementCut = completion->replacementCut();
    if (!text) {
        qCWarning(lcAppCoordinator).noquote() << "Recognising what live recognition skipped failed:"
                                              << L10n::logText(text.error());
        co_return;
    }
    m_appState.setConfirmedText(*text);
    m_appState.setCurrentTranscription(*text);
}

QCoro::Task<> AppCoordinator::finishWithLiveText()
{
    QPointer self(this);
    // The completion is work still going, not a pass that ended full (or was skipped part way).
    m_appState.setRetranscriptionProgress(AppState::kProgressUnknown);
    auto completing = completeLiveText();
    co_await std::move(completing);
    if (!self) co_return;
    co_await finishTranscription();
}

void AppCoordinator::skipRetranscription()
{
    if (!m_stopInProgress || m_finishStarted) return;  // one finish per dictation
    if (m_skipRequested) {
        qCInfo(lcAppCoordinator) << "Already finishing with the live text";
        return;
    }
    qCInfo(lcAppCoordinator) << "Skipping retranscription";
    m_skipRequested = true;
    // Live recognition is still ending: the stop sequence then finishes with the live text. The
    // live text's completion is no pass to skip: it holds words the live text lacks.
    if (!m_retranscriber) return;
    auto retranscriber = std::move(m_retranscriber);
    retranscriber->cancel();
    if (const std::shared_ptr<WhisperEngine>& engine = m_recognitionModel.engine()) engine->abort();
    finishWithLiveText();
}

QCoro::Task<> AppCoordinator::finishTranscription()
{
    if (m_finishStarted) co_return;
    m_finishStarted = true;
    emit finishStarted();
    QPointer self(this);
    const QString text = m_appState.confirmedText();
    const UserSettings settings = m_appState.settings();
    // A quit takes the text as copy-only mode does: no paste begins while the process ends.
    const InsertionMode mode = m_keeping ? InsertionMode::CopyOnly : settings.insertionMode;
    if (!text.isEmpty()) {
        // Kept before the paste waits, so that a quit or a press during the paste loses nothing;
        // written on the store's thread, so the disk's sync holds up neither the paste nor the
        // interface.
        m_historyManager.addRecord(text, recognitionCode(settings.language), TranscriptionSource::Microphone);
        if (mode == InsertionMode::CopyOnly) m_textInserter->copyToClipboard(text);
    }
    if (mode != InsertionMode::InsertOnButton) emit panelDismissRequested();
    if (const std::optional<DictionaryEntry> cut = std::exchange(m_replacementCut, std::nullopt)) emit replacementsCut(*cut);
    // The text is final: the panel has gone and the status says idle, so a press starts the next
    // dictation, also while the paste below still waits to give the clipboard back. A failed
    // paste then stays in the menu's status until the next dictation starts.
    settle();
    m_stopInProgress = false;
    if (!text.isEmpty() && mode == InsertionMode::AutoInsert) {
        auto paste = pasteText(text);
        co_await std::move(paste);
        if (!self) co_return;
    }
    emit dictationFinished();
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

QCoro::Task<bool> AppCoordinator::pasteText(QString text)
{
    QPointer self(this);
    const quint64 dictation = m_dictation;
    m_pasting = text;  // a quit meanwhile leaves it on the clipboard
    auto insertion = m_textInserter->insertText(text);
    auto pasted = co_await std::move(insertion);
    if (!self) co_return false;
    if (m_pasting == text) m_pasting.reset();
    if (pasted) co_return true;
    // The text stays on the clipboard for the user to paste by hand. A dictation started since
    // owns the status; the user still learns of the failure.
    qCWarning(lcAppCoordinator) << "Paste failed:" << toString(pasted.error());
    if (m_dictation == dictation) fail(AppError::pasteFailed(localisationKey(pasted.error())));
    emit pasteFailed(pasted.error());
    co_return false;
}

void AppCoordinator::cancelRecording()
{
    cancelLevelMonitor();
    ++m_dictation;
    m_finishStarted = true;  // a quit meanwhile keeps nothing of it
    if (m_retranscriber) {
        m_retranscriber->cancel();
        m_retranscriber.reset();
    }
    if (m_completion) {
        m_completion->cancel();
        m_completion.reset();
    }
    m_live.reset();
    [](QPointer<AppCoordinator> self) -> QCoro::Task<> {
        if (self->m_pipeline) co_await self->m_pipeline->stop();
        if (!self) co_return;
        self->teardownCapture();
        self->m_appState.setAudioLevel(0);
        self->m_appState.setCurrentTranscription({});
        self->m_appState.setConfirmedText({});
        self->m_appState.setPendingText({});
        self->m_appState.setRetranscriptionProgress(0);
        self->settle();
        self->m_stopInProgress = false;
        self->m_finishStarted = true;  // nothing of a cancelled dictation is finished later
    }(QPointer(this));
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
    if (m_audioEngine && !m_finishStarted) {
        // Recording, or its stop still ending live recognition: the words shown are kept.
        qCInfo(lcAppCoordinator) << "Keeping the live text of the recording under way.";
        ++m_dictation;  // the stop sequence under way ends quietly
        cancelLevelMonitor();
        if (m_pipeline) m_pipeline->stop();
        teardownCapture();
        m_appState.setAudioLevel(0);
        promotePendingText();
        co_await finishTranscription();
        if (!self) co_return;
    } else if (m_stopInProgress && !m_finishStarted) {
        // The final pass, or the live text's completion: its text if it comes soon enough.
        const std::chrono::milliseconds left = kQuitFinalPassWait - std::chrono::milliseconds(waited.elapsed());
        if (left.count() > 0) {
            auto finishing = qCoro(this, &AppCoordinator::finishStarted, left);
            co_await std::move(finishing);
            if (!self) co_return;
        }
        if (!m_finishStarted) {
            qCInfo(lcAppCoordinator) << "The final pass did not end in time; keeping the live text.";
            ++m_dictation;
            if (m_retranscriber) std::exchange(m_retranscriber, nullptr)->cancel();
            if (m_completion) std::exchange(m_completion, nullptr)->cancel();
            m_live.reset();
            if (const std::shared_ptr<WhisperEngine>& engine = m_recognitionModel.engine()) engine->abort();
            co_await finishTranscription();
            if (!self) co_return;
        }
    }
    if (m_pasting) {
        // The paste gives nothing back: its text stays on the clipboard, as plain text, which a
        // clipboard manager may keep beyond the process.
        m_textInserter->keepSelections();
        m_textInserter->copyToClipboard(*m_pasting);
    }
    auto saving = m_historyManager.waitForSaves(kQuitSaveWait);
    const bool saved = co_await std::move(saving);
    if (!self) co_return;
    if (!saved) qCWarning(lcAppCoordinator) << "The history record is still being written.";
    qCInfo(lcAppCoordinator) << "Dictation kept in" << waited.elapsed() << "ms.";
    m_keeping = false;
}

void AppCoordinator::teardownCapture()
{
    if (m_audioEngine) m_audioEngine->stop();
    m_audioEngine.reset();
}

void AppCoordinator::cancelLevelMonitor()
{
    m_levelMonitorCancelled.cancel();
}

void AppCoordinator::fail(const AppError& error)
{
    m_appState.setLastError(error);
    m_appState.setPipelineStatus(PipelineStatus::error(error));
}
