/*
 * Shows the coordinator's queue, the selected file's result and the run controls, and turns clicks
 * into calls on the coordinator, the speech service and the file panels. Handlers mostly leave the
 * display alone: change signals lead to refresh, which reads the state anew and sets the widgets
 * from it, with refreshSpeechState as the shorter path for speech. Panels and the audio export
 * answer later, so their callbacks hold the view through a QPointer and most name the file by id.
 * Failed actions and missing language models come back as coordinator state and are told in
 * message boxes.
 */
#include "windows/filetranscription/FileTranscriptionView.h"

#include "filetranscription/FileTranscriptionCoordinator.h"
#include "windows/common/MessageBoxes.h"
#include "windows/filetranscription/AddFilesTile.h"
#include "windows/filetranscription/FileDropZone.h"
#include "windows/filetranscription/FileListView.h"
#include "windows/filetranscription/FileViewStyle.h"
#include "windows/filetranscription/TranscriptionResultView.h"
#include "model/AppState.h"
#include "base/L10n.h"
#include "speech/TextToSpeechService.h"

#include <QComboBox>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// How long performAudioExport leaves the success mark on the result pane.
constexpr auto kExportSuccessTime = std::chrono::milliseconds(1500);
constexpr int kMargin = 12;
// The queue and the result pane are never lower than this; above a result the queue takes two
// parts of the height and the result three.
constexpr int kLeastPaneHeight = 150;
// Stretch factors, not pixels: of 500 free pixels the queue's share is 200 and the result's 300,
// before the minimum and maximum heights apply.
constexpr int kQueueStretch = 2;
constexpr int kResultStretch = 3;

// The picker lists the languages in this order, each by its own name.
constexpr TranscriptionLanguage kPickerLanguages[] = {TranscriptionLanguage::Russian, TranscriptionLanguage::English,
                                                      TranscriptionLanguage::Spanish, TranscriptionLanguage::Auto};

// What the file's result shows and reads aloud, and the language of that text: a translation is
// in its target language, a summary in the transcript's.
std::optional<std::pair<QString, std::optional<QString>>> spokenText(const TranscriptionFile& file)
{
    // The order decides: a shown summary wins over a shown translation. When a flag is set but its
    // text is not there yet, the test falls through to the transcript. With no result either,
    // there is nothing to speak and exportAudio stops.
    if (file.showSummary && file.summary) return std::pair(*file.summary, file.effectiveLanguage());
    if (file.showTranslation && file.translatedText) return std::pair(*file.translatedText, file.translationLanguage);
    if (file.result) return std::pair(file.result->text, file.effectiveLanguage());
    return std::nullopt;
}

// The title of the box that tells an action's failure: what was asked for.
const char* failureTitle(FileTranscriptionCoordinator::ResultAction action)
{
    using Action = FileTranscriptionCoordinator::ResultAction;
    // Gives back translation keys, not finished text; showActionError looks them up.
    switch (action) {
    case Action::Save: return QT_TRID_NOOP("fileTranscription.error.save");
    case Action::Export: return QT_TRID_NOOP("fileTranscription.error.export");
    case Action::Translate: return QT_TRID_NOOP("fileTranscription.error.translate");
    case Action::Summarize: return QT_TRID_NOOP("fileTranscription.error.summarize");
    }
    // Reached only by a value that no case names; the save title then stands in.
    return QT_TRID_NOOP("fileTranscription.error.save");
}

}  // namespace

FileTranscriptionView::FileTranscriptionView(FileTranscriptionCoordinator& coordinator, AppState& appState, TextToSpeechService& speech,
                                             FilePanels panels, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_appState(appState), m_speech(speech), m_panels(std::move(panels))
{
    setObjectName(QStringLiteral("fileTranscription"));
    setWindowTitle(L10n::text(QT_TRID_NOOP("window.fileTranscription.title")));
    setMinimumSize(550, 400);
    resize(600, 500);
    // The widgets must exist before the signals are connected, since refresh uses them without
    // null tests.
    buildLayout();

    using C = FileTranscriptionCoordinator;
    // A braced list deduces a single type, so only signals with the same signature can share this
    // loop.
    for (auto signal : {&C::filesChanged, &C::isProcessingChanged, &C::selectedFileIdChanged, &C::selectedLanguageChanged,
                        &C::whisperEngineChanged})
        connect(&m_coordinator, signal, this, &FileTranscriptionView::refresh);
    connect(&m_coordinator, &C::fileChanged, this, &FileTranscriptionView::refresh);
    connect(&m_coordinator, &C::actionErrorChanged, this, &FileTranscriptionView::showActionError);
    connect(&m_coordinator, &C::missingLanguageModelChanged, this, [this] {
        // The signal tells of a change, and the value may be none after it, so it is tested before
        // a box is opened.
        if (m_coordinator.missingLanguageModel()) offerLanguageModelDownload();
    });
    connect(&m_appState, &AppState::modelDownloadProgressChanged, this, &FileTranscriptionView::refresh);
    connect(&m_appState, &AppState::isModelDownloadingChanged, this, &FileTranscriptionView::refresh);
    connect(&m_appState, &AppState::settingsChanged, this, &FileTranscriptionView::refresh);
    // Speech concerns only the result pane, so these signals skip the full refresh and leave the
    // rows and the bottom bar alone.
    for (auto signal : {&TextToSpeechService::isGeneratingChanged, &TextToSpeechService::isPlayingChanged,
                        &TextToSpeechService::isExportingChanged, &TextToSpeechService::generationStatusTextChanged})
        connect(&m_speech, signal, this, &FileTranscriptionView::refreshSpeechState);
    // Signals tell only of later changes; whatever the coordinator already holds is read here.
    refresh();
}

FileTranscriptionView::~FileTranscriptionView() = default;

// Lays out two pages, the drop zone for an empty queue and the queue page, above a divider and the
// bottom bar. The result pane is not made here: refreshResultPane adds it below the strip once a
// file is selected.
void FileTranscriptionView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_content = new QStackedWidget(this);
    m_dropZone = new FileDropZone(m_content);
    connect(m_dropZone, &MediaDropTarget::filesDropped, this, &FileTranscriptionView::addFiles);
    connect(m_dropZone, &FileDropZone::selectFilesRequested, this, &FileTranscriptionView::chooseMediaFiles);
    m_content->addWidget(m_dropZone);

    m_queuePage = new QWidget(m_content);
    m_queuePage->setObjectName(QStringLiteral("queuePage"));
    m_queueLayout = new QVBoxLayout(m_queuePage);
    m_queueLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_queueLayout->setSpacing(12);
    auto* strip = m_strip = new QWidget(m_queuePage);
    strip->setObjectName(QStringLiteral("queueStrip"));
    strip->setMinimumHeight(kLeastPaneHeight);
    // Expanding lets the strip take spare height, up to the maximum that splitQueueAndResult sets.
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(12);
    m_addFiles = new AddFilesTile(strip);
    connect(m_addFiles, &AddFilesTile::clicked, this, &FileTranscriptionView::chooseMediaFiles);
    connect(m_addFiles, &MediaDropTarget::filesDropped, this, &FileTranscriptionView::addFiles);
    stripRow->addWidget(m_addFiles);
    m_fileList = new FileListView(strip);
    // These handlers only pass the request on. The rows follow when the coordinator's change
    // signal leads to refresh and so to setFiles.
    connect(m_fileList, &FileListView::fileSelected, this, [this](const QUuid& id) { m_coordinator.setSelectedFileId(id); });
    connect(m_fileList, &FileListView::removeRequested, this, [this](const QUuid& id) { m_coordinator.removeFile(id); });
    connect(m_fileList, &FileListView::retryRequested, this, [this](const QUuid& id) { m_coordinator.retryFile(id); });
    connect(m_fileList, &FileListView::languageChanged, this,
            [this](const QUuid& id, TranscriptionLanguage language) { m_coordinator.setLanguage(language, id); });
    connect(m_fileList, &FileListView::clearAllRequested, this, [this] { m_coordinator.clearAll(); });
    connect(m_fileList, &MediaDropTarget::filesDropped, this, &FileTranscriptionView::addFiles);
    stripRow->addWidget(m_fileList, 1);
    // The strip must stay item 0 of this layout: splitQueueAndResult sets its stretch by that
    // index.
    m_queueLayout->addWidget(strip, 1);
    m_content->addWidget(m_queuePage);
    column->addWidget(m_content, 1);

    column->addWidget(FileViewStyle::divider(this));
    column->addWidget(buildBottomBar());
}

// Puts the language picker, the remaining time, the export menu and the run control in one row.
// The run control is five widgets side by side, all made here; refresh decides which one is
// visible, so a new state needs both a widget here and a condition there.
QWidget* FileTranscriptionView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    auto* languageColumn = new QVBoxLayout;
    languageColumn->setSpacing(4);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(6);
    auto* languageTitle = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.language")), bar);
    picker->addWidget(languageTitle);
    m_language = new QComboBox(bar);
    m_language->setObjectName(QStringLiteral("languagePicker"));
    m_language->setFixedWidth(180);
    // Each item carries its enum value as data. The handler below reads it back and refresh
    // searches for it, so the order of the list can change without touching either.
    for (TranscriptionLanguage language : kPickerLanguages) m_language->addItem(displayName(language), static_cast<int>(language));
    languageTitle->setBuddy(m_language);
    // `activated` fires only for a choice the user makes, so the setCurrentIndex in refresh does
    // not come back as a new selection.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_coordinator.setSelectedLanguage(static_cast<TranscriptionLanguage>(m_language->itemData(index).toInt()));
    });
    picker->addWidget(m_language);
    languageColumn->addLayout(picker);
    m_autoHint = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.autoDetectHint")), bar);
    m_autoHint->setObjectName(QStringLiteral("autoDetectHint"));
    FileViewStyle::setCaption(m_autoHint, 0.8);
    languageColumn->addWidget(m_autoHint);
    row->addLayout(languageColumn);

    m_eta = new QWidget(bar);
    m_eta->setObjectName(QStringLiteral("remainingTime"));
    auto* eta = new QVBoxLayout(m_eta);
    eta->setContentsMargins(kMargin, 0, kMargin, 0);
    eta->setSpacing(2);
    m_etaTitle = new QLabel(L10n::text(QT_TRID_NOOP("ETA")), m_eta);
    m_etaTitle->setAlignment(Qt::AlignCenter);
    FileViewStyle::setCaption(m_etaTitle, 0.8);
    eta->addWidget(m_etaTitle);
    m_etaValue = new QLabel(m_eta);
    m_etaValue->setObjectName(QStringLiteral("remainingTimeValue"));
    m_etaValue->setAlignment(Qt::AlignCenter);
    FileViewStyle::setCaption(m_etaValue);
    eta->addWidget(m_etaValue);
    row->addWidget(m_eta, 0, Qt::AlignTop);
    row->addStretch(1);

    m_export = new QToolButton(bar);
    m_export->setObjectName(QStringLiteral("exportMenu"));
    m_export->setText(L10n::text(QT_TRID_NOOP("fileTranscription.export")));
    m_export->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once; the button has no action of its own.
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setAutoRaise(true);
    auto* exportMenu = new QMenu(m_export);
    QAction* exportAll = exportMenu->addAction(L10n::text(QT_TRID_NOOP("fileTranscription.exportAll")));
    exportAll->setObjectName(QStringLiteral("exportAllAction"));
    connect(exportAll, &QAction::triggered, this, &FileTranscriptionView::exportAll);
    m_export->setMenu(exportMenu);
    row->addWidget(m_export, 0, Qt::AlignTop);

    // The run control: one of these shows, as the engine and the run allow.
    m_stop = new QPushButton(L10n::text(QT_TRID_NOOP("fileTranscription.stop")), bar);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    FileViewStyle::setTextColor(m_stop, FileViewStyle::red());
    connect(m_stop, &QPushButton::clicked, this, [this] { m_coordinator.cancelTranscription(); });
    row->addWidget(m_stop, 0, Qt::AlignTop);
    m_transcribe = new QPushButton(L10n::text(QT_TRID_NOOP("fileTranscription.transcribe")), bar);
    m_transcribe->setObjectName(QStringLiteral("transcribeButton"));
    m_transcribe->setDefault(true);
    connect(m_transcribe, &QPushButton::clicked, this, [this] { m_coordinator.startTranscription(); });
    row->addWidget(m_transcribe, 0, Qt::AlignTop);

    m_downloading = new QWidget(bar);
    m_downloading->setObjectName(QStringLiteral("modelDownloading"));
    auto* downloading = new QHBoxLayout(m_downloading);
    downloading->setContentsMargins(0, 0, 0, 0);
    downloading->setSpacing(6);
    m_downloadBar = new QProgressBar(m_downloading);
    m_downloadBar->setObjectName(QStringLiteral("modelDownloadBar"));
    // A thousand steps let the bar move by tenths of a percent; refresh scales the progress to
    // this range.
    m_downloadBar->setRange(0, 1000);
    m_downloadBar->setTextVisible(false);
    m_downloadBar->setFixedSize(80, 8);
    downloading->addWidget(m_downloadBar);
    m_downloadPercent = new QLabel(m_downloading);
    m_downloadPercent->setObjectName(QStringLiteral("modelDownloadPercent"));
    FileViewStyle::setCaption(m_downloadPercent);
    downloading->addWidget(m_downloadPercent);
    row->addWidget(m_downloading, 0, Qt::AlignVCenter);

    m_initializing = new QWidget(bar);
    m_initializing->setObjectName(QStringLiteral("modelInitializing"));
    auto* initializing = new QHBoxLayout(m_initializing);
    initializing->setContentsMargins(0, 0, 0, 0);
    initializing->setSpacing(6);
    initializing->addWidget(FileViewStyle::spinner(QStringLiteral("modelInitializingSpinner"), m_initializing));
    m_initializingText = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.initializingModel")), m_initializing);
    FileViewStyle::setCaption(m_initializingText);
    initializing->addWidget(m_initializingText);
    row->addWidget(m_initializing, 0, Qt::AlignVCenter);

    m_setupRequired = new QWidget(bar);
    m_setupRequired->setObjectName(QStringLiteral("setupRequired"));
    auto* setup = new QHBoxLayout(m_setupRequired);
    setup->setContentsMargins(0, 0, 0, 0);
    setup->setSpacing(4);
    m_setupIcon = new QLabel(m_setupRequired);
    setup->addWidget(m_setupIcon);
    m_setupText = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.setupRequired")), m_setupRequired);
    FileViewStyle::setCaption(m_setupText);
    setup->addWidget(m_setupText);
    row->addWidget(m_setupRequired, 0, Qt::AlignVCenter);
    return bar;
}

// Depends only on the current state, so it can run after any signal and any number of times. The
// order of the first steps counts: splitQueueAndResult measures the rows that setFiles has just
// updated and asks whether refreshResultPane left a pane open.
void FileTranscriptionView::refresh()
{
    const QList<TranscriptionFile>& files = m_coordinator.files();
    // The cast gives both branches of the conditional one type, which two different widget classes
    // do not have by themselves.
    m_content->setCurrentWidget(files.isEmpty() ? static_cast<QWidget*>(m_dropZone) : m_queuePage);
    m_fileList->setFiles(files, m_coordinator.selectedFileId(), m_coordinator.waitingPace());
    refreshResultPane();
    splitQueueAndResult();

    const TranscriptionLanguage selected = m_coordinator.selectedLanguage();
    // findData gives -1 for a language the picker does not list, which leaves it with no current
    // item.
    m_language->setCurrentIndex(m_language->findData(static_cast<int>(selected)));
    m_autoHint->setVisible(selected == TranscriptionLanguage::Auto);
    FileViewStyle::setTextColor(m_autoHint, FileViewStyle::secondary(this));

    m_eta->setVisible(m_coordinator.estimatedRemainingTime() > 0);
    m_etaValue->setText(L10n::format(QT_TRID_NOOP("fileTranscription.estimate %@"), m_coordinator.formattedRemainingTime()));
    FileViewStyle::setTextColor(m_etaTitle, FileViewStyle::tertiary(this));
    FileViewStyle::setTextColor(m_etaValue, FileViewStyle::secondary(this));

    m_export->setVisible(m_coordinator.hasResults());
    m_export->setIcon(FileViewStyle::symbolIcon(QStringLiteral("document-send-symbolic"), palette().color(QPalette::ButtonText)));

    // The conditions that follow show exactly one run control. With an engine it is Stop during a
    // run and Transcribe otherwise. Without one it is the setup note until onboarding is done,
    // then the download bar while a model is downloading, and the initializing note in the
    // remaining case. Changing one condition means checking the other four.
    const bool engine = m_coordinator.hasWhisperEngine();
    const bool onboarded = m_appState.settings().hasCompletedOnboarding;
    const double download = m_appState.modelDownloadProgress();
    const bool downloading = !engine && onboarded && m_appState.isModelDownloading();
    m_stop->setVisible(engine && m_coordinator.isProcessing());
    m_transcribe->setVisible(engine && !m_coordinator.isProcessing());
    m_transcribe->setEnabled(m_coordinator.hasPendingFiles());
    m_downloading->setVisible(downloading);
    // QProgressBar ignores values outside its range, so the progress is clamped first. The cast
    // cuts off the rest: 0.5 becomes 500.
    m_downloadBar->setValue(static_cast<int>(std::clamp(download, 0.0, 1.0) * 1000));
    // The fraction is cut off, not rounded: 0.256 is shown as 25.
    m_downloadPercent->setText(L10n::format(QT_TRID_NOOP("fileTranscription.percent %lld"), static_cast<qint64>(download * 100)));
    FileViewStyle::setTextColor(m_downloadPercent, FileViewStyle::secondary(this));
    m_initializing->setVisible(!engine && onboarded && !downloading);
    FileViewStyle::setTextColor(m_initializingText, FileViewStyle::secondary(this));
    m_setupRequired->setVisible(!engine && !onboarded);
    m_setupIcon->setPixmap(FileViewStyle::symbol(QStringLiteral("dialog-warning-symbolic"), FileViewStyle::orange(), 14, devicePixelRatioF()));
    FileViewStyle::setTextColor(m_setupText, FileViewStyle::orange());
}

// Brings the pane in line with the selection: no selected file means no pane, another file means a
// new pane, and the same file keeps its pane and only gets new data.
void FileTranscriptionView::refreshResultPane()
{
    const TranscriptionFile* selected = m_coordinator.selectedFile();
    if (!selected) {
        delete m_resultView;
        // The null pointer is how splitQueueAndResult and refreshSpeechState see that no pane is
        // open.
        m_resultView = nullptr;
        return;
    }
    // The pane's connections carry the id of the file it was made for, so a pane cannot be handed
    // over to another file.
    if (m_resultView && m_resultView->file().id() != selected->id()) {
        delete m_resultView;
        m_resultView = nullptr;
    }
    if (!m_resultView) {
        // The lambdas below run long after this call. They keep the id and let the coordinator
        // look the file up again, instead of holding on to the `selected` pointer.
        const QUuid id = selected->id();
        auto* view = new TranscriptionResultView(*selected, m_speech, m_queuePage);
        view->setMinimumHeight(kLeastPaneHeight);
        m_queueLayout->addWidget(view, kResultStretch);
        using R = TranscriptionResultView;
        connect(view, &R::copyRequested, this, [this, id] { m_coordinator.copyResult(id); });
        connect(view, &R::saveRequested, this, [this, id] { saveText(id); });
        connect(view, &R::closeRequested, this, [this] {
            // Speech is stopped along with the pane, because the pane holds the control that stops
            // it.
            stopSpeech();
            m_coordinator.setSelectedFileId(std::nullopt);
        });
        connect(view, &R::translateRequested, this, [this, id] { translate(id); });
        connect(view, &R::translationCancelled, this, [this, id] { m_coordinator.cancelTranslation(id); });
        connect(view, &R::toggleTranslationRequested, this, [this, id] { m_coordinator.toggleTranslation(id); });
        connect(view, &R::toggleTimestampsRequested, this, [this, id] { m_coordinator.toggleTimestamps(id); });
        connect(view, &R::playRequested, this, [this, id] { m_coordinator.speakResult(id, m_appState.settings()); });
        connect(view, &R::stopPlaybackRequested, this, &FileTranscriptionView::stopSpeech);
        connect(view, &R::exportAudioRequested, this, [this, id] { exportAudio(id); });
        connect(view, &R::summarizeRequested, this, [this, id] { summarize(id); });
        connect(view, &R::toggleSummaryRequested, this, [this, id] { m_coordinator.toggleSummary(id); });
        connect(view, &R::cancelSummarizationRequested, this, [this, id] { m_coordinator.cancelSummarization(id); });
        m_resultView = view;
    }
    m_resultView->setTargetLanguageCode(m_appState.settings().translationTargetLanguage);
    m_resultView->setFile(*selected);
    // A pane made just now has no speech state yet, and no speech signal need come soon, so it is
    // handed over here.
    refreshSpeechState();
}

void FileTranscriptionView::splitQueueAndResult()
{
    // Alone, the queue takes the whole area. Above a result it takes its share, and no more
    // than its rows need, so a short queue leaves the rest to the result.
    const int most = m_resultView ? std::max(kLeastPaneHeight, m_fileList->heightForAllRows()) : QWIDGETSIZE_MAX;
    // Rows that need 120 give a limit of 150, the least pane height. Rows that need 400 give 400,
    // and the stretch factors decide below that. QWIDGETSIZE_MAX is Qt's default and lifts the
    // limit again when the pane is gone.
    m_strip->setMaximumHeight(most);
    m_queueLayout->setStretch(0, m_resultView ? kQueueStretch : 1);
}

// Joins the speech service's state with the view's own success mark and hands the pane one
// complete value, so a change in any part resends them all.
void FileTranscriptionView::refreshSpeechState()
{
    if (!m_resultView) return;
    TranscriptionResultView::SpeechState state;
    state.isPlaying = m_speech.isPlaying();
    state.isGenerating = m_speech.isGenerating();
    state.generationStatusText = m_speech.generationStatusText();
    state.isExportingAudio = m_speech.isExporting();
    state.exportSuccess = m_exportSuccess;
    m_resultView->setSpeechState(state);
}

// The drop zone, the add tile, the file list and the file panel all end up here.
void FileTranscriptionView::addFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) return;
    m_coordinator.addFiles(urls);
}

void FileTranscriptionView::chooseMediaFiles()
{
    // The panel answers after this method has returned, and the view may be gone by then. The
    // QPointer turns null when the view is deleted, so a late answer is dropped. The save and
    // folder panels below follow the same pattern.
    QPointer<FileTranscriptionView> self(this);
    m_panels.chooseMediaFiles(this, [self](const QList<QUrl>& urls) {
        if (self) self->addFiles(urls);
    });
}

// Cuts off the last extension only: "talk.part1.mp3" becomes "talk.part1". A name without a dot
// (-1) stays whole, and so does one whose only dot comes first (0), such as ".notes", which would
// otherwise become empty.
QString FileTranscriptionView::baseName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

void FileTranscriptionView::saveText(const QUuid& id)
{
    // The file is needed here only for the suggested name. The callback keeps the id, so what is
    // saved is looked up when the panel answers.
    const TranscriptionFile* file = m_coordinator.file(id);
    if (!file) return;
    QPointer<FileTranscriptionView> self(this);
    m_panels.chooseTextSaveURL(this, baseName(file->url().fileName()) + QStringLiteral(".txt"), [self, id](const std::optional<QUrl>& url) {
        // A failure is published by the coordinator and shown from there.
        if (self && url) (void)self->m_coordinator.saveResult(id, url->toLocalFile());
    });
}

void FileTranscriptionView::exportAll()
{
    QPointer<FileTranscriptionView> self(this);
    m_panels.chooseFolder(this, [self](const std::optional<QUrl>& folder) {
        if (self && folder) (void)self->m_coordinator.exportAll(folder->toLocalFile());
    });
}

void FileTranscriptionView::exportAudio(const QUuid& id)
{
    const TranscriptionFile* file = m_coordinator.file(id);
    if (!file) return;
    // The text and its language are taken before the panel opens and travel with the callback. The
    // audio therefore holds what was shown when the export was asked for, even if the file changes
    // or leaves the queue meanwhile.
    const auto spoken = spokenText(*file);
    if (!spoken) return;
    QPointer<FileTranscriptionView> self(this);
    // For "talk.mp3" this suggests "tts-talk.m4a".
    const QString suggested = QStringLiteral("tts-") + baseName(file->url().fileName()) + QStringLiteral(".m4a");
    m_panels.chooseAudioSaveURL(this, suggested, [self, spoken](const std::optional<QUrl>& url) {
        // Started without being awaited: a QCoro coroutine runs on after its returned task is
        // dropped.
        if (self && url) self->performAudioExport(spoken->first, spoken->second, url->toLocalFile());
    });
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's strings would dangle after the first co_await.
QCoro::Task<> FileTranscriptionView::performAudioExport(QString text, std::optional<QString> language, QString destination)
{
    QPointer<FileTranscriptionView> self(this);
    // A copy, so the export works with the same settings throughout even when they change during
    // the wait.
    const UserSettings settings = m_appState.settings();
    auto exporting = m_speech.exportToFile(text, language, settings, destination);
    const Result<void, TTSExportError> result = co_await std::move(exporting);
    // The view may have been deleted during the wait, so no member may be touched after a co_await
    // before this test.
    if (!self) co_return;
    if (!result) {
        // A cancelled export ends quietly; other errors are shown.
        if (!result.error().isCancelled())
            showAlert(QStringLiteral("exportAudioError"), L10n::text(QT_TRID_NOOP("tts.exportFailed")), result.error().description, {});
        co_return;
    }
    // Each success shows the mark for its own span; a later one restarts it.
    const quint64 generation = ++m_exportGeneration;
    m_exportSuccess = true;
    refreshSpeechState();
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kExportSuccessTime);
    // Waits for the timeout while the event loop goes on running. The timer lives in the
    // coroutine's frame, so it lasts as long as the wait.
    co_await timer;
    // Say a second export succeeds one second after the first: the counter goes from 1 to 2. The
    // first wait ends at 1.5 seconds, finds 2 instead of its own 1 and leaves the mark alone; the
    // second clears it at 2.5 seconds.
    if (!self || generation != m_exportGeneration) co_return;
    m_exportSuccess = false;
    refreshSpeechState();
}

// The missing model is tested here as well as on missingLanguageModelChanged, so a second try that
// leaves the same model missing still brings up the offer, even without a change to signal.
void FileTranscriptionView::translate(const QUuid& id)
{
    m_coordinator.translate(id);
    // Without a language model on disk the coordinator says which one is missing instead.
    if (m_coordinator.missingLanguageModel()) offerLanguageModelDownload();
}

void FileTranscriptionView::summarize(const QUuid& id)
{
    // The model id is read from the settings at the click, so a new choice counts from the next
    // summary on.
    m_coordinator.summarize(id, m_appState.settings().llmModelId);
    if (m_coordinator.missingLanguageModel()) offerLanguageModelDownload();
}

void FileTranscriptionView::offerLanguageModelDownload()
{
    // One click can ask twice, through the change signal and through the test after the call, so a
    // second request is dropped while an offer exists.
    if (m_modelOffer) return;
    const QString model = m_coordinator.missingLanguageModel().value_or(QString());
    m_modelOffer = new QMessageBox(QMessageBox::Information, L10n::text(QT_TRID_NOOP("fileTranscription.translation.modelMissing.title")),
                                   L10n::format(QT_TRID_NOOP("fileTranscription.translation.modelMissing %@"), model),
                                   QMessageBox::NoButton, this);
    m_modelOffer->setObjectName(QStringLiteral("languageModelOffer"));
    QPushButton* download = m_modelOffer->addButton(L10n::text(QT_TRID_NOOP("fileTranscription.translation.download")), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("downloadLanguageModel"));
    m_modelOffer->addButton(L10n::text(QT_TRID_NOOP("common.cancel")), QMessageBox::RejectRole);
    m_modelOffer->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FileTranscriptionView> self(this);
    connect(m_modelOffer, &QMessageBox::buttonClicked, this, [self, download](QAbstractButton* clicked) {
        // Buttons are compared by pointer, so only the download button starts anything; cancelling
        // just closes the box.
        if (self && clicked == download) self->m_coordinator.downloadLanguageModel();
    });
    fitTitle(m_modelOffer);
    // open() shows the box and returns at once, so the answer comes through buttonClicked and not
    // as a return value.
    m_modelOffer->open();
}

void FileTranscriptionView::stopSpeech()
{
    m_speech.stopAll();
}

void FileTranscriptionView::showActionError()
{
    const std::optional<QString>& message = m_coordinator.actionError();
    // Clearing the error is a change too and can lead back here with no message; there is nothing
    // to show then.
    if (!message) return;
    QPointer<FileTranscriptionView> self(this);
    // The error is cleared when the box closes, not when it opens, so the coordinator keeps it
    // while the user reads.
    showAlert(QStringLiteral("actionError"), L10n::text(failureTitle(m_coordinator.failedAction())), *message, [self] {
        if (self) self->m_coordinator.clearActionError();
    });
}

void FileTranscriptionView::showAlert(const QString& objectName, const QString& title, const QString& message, std::function<void()> onClose)
{
    // A new alert takes the place of an earlier one, so boxes do not pile up. deleteLater puts the
    // deletion off until control is back in the event loop.
    if (m_alert) m_alert->deleteLater();
    // The title names what failed, once; the text says why.
    m_alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    m_alert->setObjectName(objectName);
    m_alert->button(QMessageBox::Ok)->setText(L10n::text(QT_TRID_NOOP("common.ok")));
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // `finished` comes however the box is closed, by the button or by the keyboard. Calling an
    // empty std::function throws, and performAudioExport passes none, so it is connected only when
    // set.
    if (onClose) connect(m_alert, &QMessageBox::finished, this, [onClose](int) { onClose(); });
    fitTitle(m_alert);
    m_alert->open();
}

QWidget* createFileTranscriptionWindow(FileTranscriptionCoordinator& coordinator, AppState& appState, TextToSpeechService& speech)
{
    // The view keeps references to all three objects, so they must outlive the window.
    return new FileTranscriptionView(coordinator, appState, speech);
}
