/*
 * Lets the user type or paste text, hear it read aloud and export it as an audio file. Each edit
 * detects the language again, which decides the voices offered and is passed along when speech or
 * export starts. The buttons hand their work to TextToSpeechService, whose signals, like those of
 * AppState, lead to refresh(); that one method derives the visible page and buttons from the
 * current state. Export runs as a coroutine that copies what it needs and checks after each wait
 * that the view still exists.
 */
#include "windows/speech/TextToSpeechView.h"

#include "windows/common/Divider.h"
#include "windows/common/FileDialogs.h"
#include "windows/common/MessageBoxes.h"
#include "windows/common/SpokenWordShade.h"
#include "model/AppState.h"
#include "base/L10n.h"
#include "base/TextCounts.h"
#include "speech/Qwen3TTSEngine.h"
#include "windows/speech/Qwen3VoiceStatusView.h"
#include "windows/speech/SpeechViewStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Shorter text gives no language at all: after trimming, 9 characters leave it unset and 10 are
// passed to the detector.
constexpr int kMinimumLanguageCharacters = 10;
constexpr auto kSuccessTick = std::chrono::milliseconds(1500);

QPushButton* makeButton(const char* key, const char* icon, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(QIcon::fromTheme(QString::fromLatin1(icon)), L10n::text(key), parent);
    button->setObjectName(objectName);
    return button;
}

// A small indeterminate progress indicator.
QProgressBar* spinner(const QString& objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An empty range of 0 to 0 is how QProgressBar is told to show a busy animation instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    return bar;
}

void tint(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

// Meant to be called once per label, since the caption size is a factor applied to the current
// font.
void setSecondary(QLabel* label, bool caption)
{
    SpeechViewStyle::secondary(label, caption ? 0.88 : 1.0);
}

}  // namespace

// An empty chooser is replaced by the standard file dialog, so m_chooseSaveLocation can be called
// without a check; a caller may pass its own to choose the destination without that dialog. The
// layout is built before the service and settings connections because refresh() uses its widgets
// unconditionally.
TextToSpeechView::TextToSpeechView(AppState& appState, TextToSpeechService& speech, SaveLocationChooser chooseSaveLocation, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_speech(speech),
      m_chooseSaveLocation(chooseSaveLocation ? std::move(chooseSaveLocation) : SaveLocationChooser(&TextToSpeechView::chooseAudioSaveLocation))
{
    setWindowTitle(L10n::text(QT_TRID_NOOP("tts.windowTitle")));
    setMinimumSize(450, 350);
    buildLayout();

    // The signals in this list share one signature, which the loop needs to deduce a single
    // pointer type.
    for (auto signal : {&TextToSpeechService::isPlayingChanged, &TextToSpeechService::isPausedChanged,
                        &TextToSpeechService::highlightRangeChanged, &TextToSpeechService::spokenTextChanged,
                        &TextToSpeechService::isExportingChanged, &TextToSpeechService::isGeneratingChanged,
                        &TextToSpeechService::currentEngineTypeChanged, &TextToSpeechService::generationStatusTextChanged})
        connect(&m_speech, signal, this, &TextToSpeechView::refresh);
    connect(&m_appState, &AppState::settingsChanged, this, &TextToSpeechView::refresh);
    refresh();
}

void TextToSpeechView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    // The column has no side margins so that the dividers reach both window edges; each row adds
    // the style's own margin itself.
    column->setContentsMargins(0, 12, 0, 0);
    const int side = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);

    // Editor, or what replaces it while speech runs.
    m_editorStack = new QStackedWidget(this);
    m_editorStack->setObjectName(QStringLiteral("ttsEditorArea"));
    m_editorStack->setMinimumHeight(120);
    m_editor = new QPlainTextEdit(m_editorStack);
    m_editor->setObjectName(QStringLiteral("ttsEditor"));
    m_editor->setPlaceholderText(L10n::text(QT_TRID_NOOP("tts.placeholder")));
    connect(m_editor, &QPlainTextEdit::textChanged, this, &TextToSpeechView::textEdited);
    m_editorStack->addWidget(m_editor);

    m_generatingPage = new QWidget(m_editorStack);
    m_generatingPage->setObjectName(QStringLiteral("ttsGenerating"));
    auto* generating = new QHBoxLayout(m_generatingPage);
    generating->addStretch();
    generating->addWidget(spinner(QStringLiteral("ttsGeneratingSpinner"), m_generatingPage));
    generating->addSpacing(8);
    m_generatingText = new QLabel(m_generatingPage);
    m_generatingText->setObjectName(QStringLiteral("ttsGeneratingText"));
    setSecondary(m_generatingText, false);
    generating->addWidget(m_generatingText);
    generating->addStretch();
    m_editorStack->addWidget(m_generatingPage);

    m_spokenView = new QTextBrowser(m_editorStack);
    m_spokenView->setObjectName(QStringLiteral("ttsSpokenText"));
    // A click on a link must not make the browser load something else in place of the spoken text.
    m_spokenView->setOpenLinks(false);
    m_editorStack->addWidget(m_spokenView);
    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(side, 0, side, 0);
    editorRow->addWidget(m_editorStack);
    column->addLayout(editorRow, 1);

    // Paste and clear.
    auto* editRow = new QHBoxLayout;
    editRow->setContentsMargins(side, 0, side, 0);
    m_paste = makeButton(QT_TRID_NOOP("tts.pasteFromClipboard"), "edit-paste", QStringLiteral("ttsPaste"), this);
    m_clear = makeButton(QT_TRID_NOOP("tts.clear"), "edit-clear", QStringLiteral("ttsClear"), this);
    connect(m_paste, &QPushButton::clicked, this, &TextToSpeechView::pasteFromClipboard);
    connect(m_clear, &QPushButton::clicked, this, &TextToSpeechView::clearText);
    editRow->addWidget(m_paste);
    editRow->addWidget(m_clear);
    editRow->addStretch();
    column->addLayout(editRow);
    column->addWidget(new Divider(this));

    // Voice and speed of the system engine, or the neural engine's badge.
    auto* voiceRow = new QHBoxLayout;
    voiceRow->setContentsMargins(side, 0, side, 0);
    voiceRow->setSpacing(16);
    m_systemControls = new QWidget(this);
    auto* system = new QHBoxLayout(m_systemControls);
    system->setContentsMargins(0, 0, 0, 0);
    system->setSpacing(16);
    auto* voiceTitle = new QLabel(L10n::text(QT_TRID_NOOP("tts.voice")), m_systemControls);
    m_voice = new QComboBox(m_systemControls);
    m_voice->setObjectName(QStringLiteral("ttsVoice"));
    m_voice->setMaximumWidth(220);
    voiceTitle->setBuddy(m_voice);
    // Sent for a choice by the user only, so refilling the picker in refreshVoices() does not save
    // anything.
    connect(m_voice, &QComboBox::activated, this, [this](int index) {
        const QString identifier = m_voice->itemData(index).toString();
        // Must stay the same test as in refreshVoices(). If the two differed, a choice would be
        // saved in one field and the picker would show the other. Text with no detected language
        // counts as not Russian.
        const bool russian = m_detectedLanguage && m_detectedLanguage->startsWith(QLatin1String("ru"));
        // The conditional yields a reference to one of the two fields, so the assignment changes
        // just that one.
        m_appState.changeSettings([&](UserSettings& settings) { (russian ? settings.ttsVoiceRU : settings.ttsVoiceEN) = identifier; });
    });
    auto* voicePair = new QHBoxLayout;
    voicePair->setSpacing(6);
    voicePair->addWidget(voiceTitle);
    voicePair->addWidget(m_voice);
    system->addLayout(voicePair);
    auto* speed = new QHBoxLayout;
    speed->setSpacing(6);
    auto* speedTitle = new QLabel(L10n::text(QT_TRID_NOOP("tts.speed")), m_systemControls);
    setSecondary(speedTitle, true);
    m_speed = new QSlider(Qt::Horizontal, m_systemControls);
    m_speed->setObjectName(QStringLiteral("ttsSpeed"));
    m_speed->setRange(0, 20);  // 0.0 … 1.0 in steps of 0.05
    m_speed->setFixedWidth(100);
    connect(m_speed, &QSlider::valueChanged, this, [this](int step) {
        const float rate = static_cast<float>(step) * 0.05f;
        // Avoids a save when the setting already equals this step, for example step 10, which
        // gives 0.5.
        if (m_appState.settings().ttsRate == rate) return;
        m_appState.changeSettings([rate](UserSettings& settings) { settings.ttsRate = rate; });
    });
    m_speedValue = new QLabel(m_systemControls);
    m_speedValue->setObjectName(QStringLiteral("ttsSpeedValue"));
    // A fixed width keeps the row from moving as the number changes.
    m_speedValue->setFixedWidth(36);
    m_speedValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSecondary(m_speedValue, true);
    speed->addWidget(speedTitle);
    speed->addWidget(m_speed);
    speed->addWidget(m_speedValue);
    system->addLayout(speed);
    voiceRow->addWidget(m_systemControls);
    m_qwen3Status = new Qwen3VoiceStatusView(m_speech.qwen3Engine(), this);
    voiceRow->addWidget(m_qwen3Status, 1);
    voiceRow->addStretch();
    column->addLayout(voiceRow);
    column->addWidget(new Divider(this));

    // Counts, export and playback.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(side, 0, side, 12);
    actions->setSpacing(8);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("ttsCounts"));
    setSecondary(m_counts, true);
    actions->addWidget(m_counts);
    actions->addStretch();
    m_exportDone = makeButton(QT_TRID_NOOP("tts.exportAudio"), "dialog-ok-apply", QStringLiteral("ttsExportDone"), this);
    // Never clickable: it stands in for the export button as a short sign of success.
    m_exportDone->setEnabled(false);
    tint(m_exportDone, SpeechViewStyle::kGreen);
    m_cancelExport = makeButton(QT_TRID_NOOP("tts.cancelExport"), "dialog-cancel", QStringLiteral("ttsCancelExport"), this);
    tint(m_cancelExport, SpeechViewStyle::kRed);
    connect(m_cancelExport, &QPushButton::clicked, &m_speech, &TextToSpeechService::cancelExport);
    m_exportProgress = spinner(QStringLiteral("ttsExportProgress"), this);
    m_export = makeButton(QT_TRID_NOOP("tts.exportAudio"), "document-save", QStringLiteral("ttsExport"), this);
    connect(m_export, &QPushButton::clicked, this, &TextToSpeechView::exportAudio);
    m_generationProgress = spinner(QStringLiteral("ttsGenerationProgress"), this);
    m_cancelGeneration = makeButton(QT_TRID_NOOP("tts.cancel"), "dialog-cancel", QStringLiteral("ttsCancel"), this);
    tint(m_cancelGeneration, SpeechViewStyle::kRed);
    connect(m_cancelGeneration, &QPushButton::clicked, this, &TextToSpeechView::stopAll);
    m_stop = makeButton(QT_TRID_NOOP("tts.stop"), "media-playback-stop", QStringLiteral("ttsStop"), this);
    tint(m_stop, SpeechViewStyle::kRed);
    connect(m_stop, &QPushButton::clicked, this, &TextToSpeechView::stopAll);
    m_pause = makeButton(QT_TRID_NOOP("tts.pause"), "media-playback-pause", QStringLiteral("ttsPause"), this);
    connect(m_pause, &QPushButton::clicked, &m_speech, &TextToSpeechService::pause);
    m_resume = makeButton(QT_TRID_NOOP("tts.resume"), "media-playback-start", QStringLiteral("ttsResume"), this);
    m_resume->setDefault(true);
    connect(m_resume, &QPushButton::clicked, &m_speech, &TextToSpeechService::resume);
    m_play = makeButton(QT_TRID_NOOP("tts.play"), "media-playback-start", QStringLiteral("ttsPlay"), this);
    m_play->setDefault(true);
    connect(m_play, &QPushButton::clicked, this, &TextToSpeechView::play);
    // The order here is the order on screen. Hidden buttons take no room, so the ones refresh()
    // shows close up to the right. The element type is spelled out because buttons and progress
    // bars have different pointer types.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_exportDone, m_cancelExport, m_exportProgress, m_export, m_generationProgress,
                                                           m_cancelGeneration, m_stop, m_pause, m_resume, m_play})
        actions->addWidget(widget);
    column->addLayout(actions);
}

// Counts the time before sound starts as well, when speech is still being generated. Used to keep
// an export from starting meanwhile.
bool TextToSpeechView::isBusy() const
{
    return m_speech.isPlaying() || m_speech.isGenerating();
}

// Derives the whole window from the editor, the settings and the service, whichever of them
// changed. It must not write settings, since a settings change calls it again.
void TextToSpeechView::refresh()
{
    const UserSettings& settings = m_appState.settings();
    const QString text = m_editor->toPlainText();
    const bool blank = text.trimmed().isEmpty();
    const bool busy = isBusy();
    const bool exporting = m_speech.isExporting();
    const bool speaking = m_speech.isPlaying();

    refreshOverlay();
    m_clear->setEnabled(!text.isEmpty());

    const bool systemEngine = settings.ttsEngine == TTSEngineType::System;
    m_systemControls->setVisible(systemEngine);
    m_qwen3Status->setVisible(!systemEngine);
    // The neural voice was just chosen: whether its model is on disk is looked at again.
    if (!systemEngine && m_shownEngine != settings.ttsEngine) m_qwen3Status->refresh();
    // Remembered after the comparison above, so the model is looked for when the engine changes
    // and not on each refresh.
    m_shownEngine = settings.ttsEngine;
    if (systemEngine) refreshVoices();
    // A stored rate of 0.5 gives step 10. A rate outside the slider's range is clamped, so 1.2
    // gives 24 and then 20, while the label still shows the stored rate doubled.
    const int step = std::clamp(static_cast<int>(std::lround(settings.ttsRate / 0.05f)), 0, 20);
    if (m_speed->value() != step) {
        // Unblocked, this would write the rounded rate back: a stored 0.52 would become 0.5 just
        // by being shown.
        const QSignalBlocker blocker(m_speed);
        m_speed->setValue(step);
    }
    m_speedValue->setText(L10n::times(static_cast<double>(settings.ttsRate) * 2.0, 1));

    m_counts->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        m_counts->setText(L10n::format(QT_TRID_NOOP("tts.chars %lld"), characterCount(text)) + QStringLiteral("   ")
                          + L10n::format(QT_TRID_NOOP("tts.words %lld"), wordCount(text)));

    // Success comes first, then a running export, then the plain button, so exactly one of the
    // three states is shown.
    m_exportDone->setVisible(m_exportSuccess);
    m_cancelExport->setVisible(!m_exportSuccess && exporting);
    m_exportProgress->setVisible(!m_exportSuccess && exporting);
    m_export->setVisible(!m_exportSuccess && !exporting);
    m_export->setEnabled(!blank && !busy);

    // Generation during an export does not count here, because the export has its own cancel
    // button. Otherwise generating wins over speaking, and Play appears only if neither state
    // holds.
    const bool cancelState = m_speech.isGenerating() && !exporting;
    // With an empty editor, speech started elsewhere does not bring up Stop; Play stays visible
    // but disabled.
    const bool stopState = !cancelState && speaking && !text.isEmpty();
    const bool systemSpeech = m_speech.currentEngineType() == TTSEngineType::System;
    m_generationProgress->setVisible(cancelState);
    m_cancelGeneration->setVisible(cancelState);
    m_stop->setVisible(stopState);
    // Pause and Resume are offered for the system engine alone; neural speech can only be stopped.
    m_pause->setVisible(stopState && systemSpeech && !m_speech.isPaused());
    m_resume->setVisible(stopState && systemSpeech && m_speech.isPaused());
    m_play->setVisible(!cancelState && !stopState);
    m_play->setEnabled(!blank);
}

// Chooses the page in order of priority: progress while generating, the editor when nothing plays,
// otherwise the read-only text.
void TextToSpeechView::refreshOverlay()
{
    const bool speaking = m_speech.isPlaying();
    if (m_speech.isGenerating()) {
        m_generatingText->setText(m_speech.generationStatusText());
        m_editorStack->setCurrentWidget(m_generatingPage);
        return;
    }
    if (!speaking) {
        m_editorStack->setCurrentWidget(m_editor);
        return;
    }
    m_editorStack->setCurrentWidget(m_spokenView);
    if (m_speech.currentEngineType() != TTSEngineType::System) {
        // Neural speech shows the editor's text without a shaded word. The text is replaced only
        // if it differs, because setPlainText() resets the scroll position and this runs on many
        // signals.
        if (m_spokenView->toPlainText() != m_editor->toPlainText()) m_spokenView->setPlainText(m_editor->toPlainText());
        return;
    }
    // The spoken text, with the word being heard shaded.
    const QString& spoken = m_speech.spokenText();
    if (m_spokenView->toPlainText() != spoken) m_spokenView->setPlainText(spoken);
    const std::optional<SpokenRange>& range = m_speech.highlightRange();
    // The range is paired with spokenText(), so the page must hold that string first. The editor's
    // text would not do: play() trims it, and two leading spaces would shift each position by two.
    // Without a range, -1 and 0 are passed.
    SpokenWordShade::apply(m_spokenView->document(), spoken, range ? range->location : -1, range ? range->length : 0);
}

// Fetches the voices for the detected language, or for English if none was detected, and rebuilds
// the picker on each refresh with the system engine.
void TextToSpeechView::refreshVoices()
{
    const QString prefix = m_detectedLanguage.value_or(QStringLiteral("en"));
    const bool russian = m_detectedLanguage && m_detectedLanguage->startsWith(QLatin1String("ru"));
    const UserSettings& settings = m_appState.settings();
    const QString selected = russian ? settings.ttsVoiceRU : settings.ttsVoiceEN;
    const QList<SpeechVoice> voices = m_speech.availableVoices(prefix);
    const QSignalBlocker blocker(m_voice);
    m_voice->clear();
    m_voice->addItem(L10n::text(QT_TRID_NOOP("settings.tts.voiceDefault")), QString());
    for (const SpeechVoice& voice : voices) {
        const auto label = SystemTTSEngine::voiceQualityLabel(voice);
        m_voice->addItem(label ? voice.name + QStringLiteral("  ·  ") + *label : voice.name, voice.identifier);
    }
    const int index = m_voice->findData(selected);
    // A stored voice missing from this list shows as the default entry, and the setting itself is
    // not changed.
    m_voice->setCurrentIndex(index >= 0 ? index : 0);
}

// Runs on each change of the text, whether typed, pasted or cleared. The language is settled
// before refresh(), which picks the voice list by it.
void TextToSpeechView::textEdited()
{
    const QString trimmed = m_editor->toPlainText().trimmed();
    if (characterCount(trimmed) < kMinimumLanguageCharacters) m_detectedLanguage.reset();
    else m_detectedLanguage = SystemTTSEngine::detectLanguage(trimmed);
    refresh();
}

void TextToSpeechView::pasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // A clipboard without text, such as one holding an image, leaves the editor as it is.
    if (!data || !data->hasText()) return;
    // Replaces the whole text and, as setPlainText() does, drops the undo history. The textChanged
    // signal then brings textEdited().
    m_editor->setPlainText(data->text());
}

// Clearing the editor already redraws through textEdited(), but speech is still running at that
// moment; the last refresh() draws the state after stopping.
void TextToSpeechView::clearText()
{
    m_editor->clear();
    m_detectedLanguage.reset();
    stopAll();
    refresh();
}

// Shared by Stop, by Cancel during generation and by Clear.
void TextToSpeechView::stopAll()
{
    m_speech.stopAll();
}

// Passes the language as detected, possibly none. It does not check for running speech; refresh()
// hides the button in that state.
void TextToSpeechView::play()
{
    const QString trimmed = m_editor->toPlainText().trimmed();
    if (trimmed.isEmpty()) return;
    m_speech.speak(trimmed, m_detectedLanguage, m_appState.settings());
}

// The text is taken before the dialog opens, so later edits do not alter what is exported, whereas
// language and settings are read once a destination is chosen.
void TextToSpeechView::exportAudio()
{
    const QString trimmed = m_editor->toPlainText().trimmed();
    if (trimmed.isEmpty()) return;
    // Padded to three digits: a counter of 7 suggests tts-audio-007.m4a.
    const QString suggested = QString::asprintf("tts-audio-%03lld.m4a", static_cast<long long>(m_exportCounter));
    QPointer<TextToSpeechView> self(this);
    m_chooseSaveLocation(this, suggested, [self, trimmed](std::optional<QString> destination) {
        // Does nothing if the view is gone or no destination was given.
        if (self && destination) self->performExport(trimmed, *destination);
    });
}

// Text and destination are taken by value so that they live in the coroutine's frame; references
// could dangle once it suspends.
QCoro::Task<> TextToSpeechView::performExport(QString text, QString destination)
{
    QPointer<TextToSpeechView> self(this);
    const std::optional<QString> language = m_detectedLanguage;
    // A copy, so changes made during the export do not reach it.
    const UserSettings settings = m_appState.settings();
    auto exporting = m_speech.exportToFile(text, language, settings, destination);
    const Result<void, TTSExportError> result = co_await std::move(exporting);
    // The view may have been closed during the export; from here on its members are used.
    if (!self) co_return;
    if (!result) {
        // A cancelled export ends silently, as the user asked for it. Neither a cancelled nor a
        // failed export advances the counter, so the same name is suggested again.
        if (!result.error().isCancelled()) showExportError(result.error().description);
        co_return;
    }
    ++m_exportCounter;
    // A flag instead of a direct change to the buttons, so a refresh() arriving during the next
    // 1.5 seconds keeps the tick. No new export can be started from the button in that time, since
    // it is hidden.
    m_exportSuccess = true;
    refresh();
    co_await QCoro::sleepFor(kSuccessTick);
    // The wait above is a second chance for the view to disappear.
    if (!self) co_return;
    m_exportSuccess = false;
    refresh();
}

void TextToSpeechView::showExportError(const QString& message)
{
    // Replaces an earlier alert, so repeated failures do not pile up windows.
    if (m_errorAlert) m_errorAlert->deleteLater();
    const QString title = L10n::text(QT_TRID_NOOP("tts.exportFailed"));
    m_errorAlert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, this);
    m_errorAlert->setInformativeText(message);
    m_errorAlert->setObjectName(QStringLiteral("ttsExportError"));
    m_errorAlert->button(QMessageBox::Ok)->setText(L10n::text(QT_TRID_NOOP("common.ok")));
    m_errorAlert->setAttribute(Qt::WA_DeleteOnClose);
    fitTitle(m_errorAlert);
    // open() returns at once and blocks only the parent window, unlike exec(), which would run a
    // nested event loop inside the export coroutine.
    m_errorAlert->open();
}

// The default chooser. The filter and the suffix match the .m4a name suggested by exportAudio().
void TextToSpeechView::chooseAudioSaveLocation(QWidget* parent, const QString& suggestedName, std::function<void(std::optional<QString>)> done)
{
    FileDialogs::chooseSaveLocation(parent, L10n::text(QT_TRID_NOOP("tts.exportPanel.title")), suggestedName,
                                    QStringLiteral("MPEG-4 audio (*.m4a)"), QStringLiteral("m4a"), std::move(done));
}
