/*
 * Shows one file's transcript, summary or translation with the actions that fit its state. The
 * view keeps its own copy of the file and of the speech state; setFile and setSpeechState replace
 * a copy and call refresh, which derives texts, icons and button visibility from the two. Clicks
 * change neither copy: they emit requests, apart from cancelling an audio export, which goes
 * straight to the speech service. Spoken-word highlighting has a path of its own, driven by the
 * service's signals, so it can move without a full refresh.
 */
#include "windows/filetranscription/TranscriptionResultView.h"

#include "windows/filetranscription/ElidedLabel.h"
#include "windows/filetranscription/FileViewStyle.h"
#include "base/L10n.h"
#include "base/TextCounts.h"
#include "speech/SystemTTSEngine.h"
#include "speech/TextToSpeechService.h"
#include "windows/common/SpokenWordShade.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The bar's buttons size to their text: the window is narrow and holds six of them in a row.
QToolButton* barButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A button whose face is a small spinner (and an optional text beside it).
QToolButton* spinnerButton(const QString& objectName, QWidget* parent, QLabel** text = nullptr)
{
    QToolButton* button = barButton(objectName, QString(), parent);
    button->setObjectName(objectName);
    auto* face = new QHBoxLayout(button);
    face->setContentsMargins(8, 0, 8, 0);
    face->setSpacing(4);
    // The spinner is named after its button: "resultCancelExport" holds
    // "resultCancelExportSpinner".
    face->addWidget(FileViewStyle::spinner(objectName + QStringLiteral("Spinner"), button), 0, Qt::AlignVCenter);
    if (text) {
        *text = new QLabel(button);
        FileViewStyle::setCaption(*text);
        face->addWidget(*text);
    }
    // Room for the bare face: the 40-pixel spinner and two 8-pixel margins make 56.
    button->setMinimumWidth(60);
    return button;
}

// The one prominent button of the bar, in the accent colour.
void makeProminent(QToolButton* button)
{
    // Reads the accent from the button's own palette and writes it to the roles for face and text,
    // so the text keeps the contrast the theme chose for highlighted text.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
}

}  // namespace

TranscriptionResultView::TranscriptionResultView(const TranscriptionFile& file, TextToSpeechService& speech, QWidget* parent)
    : QWidget(parent), m_file(file), m_speech(speech)
{
    setObjectName(QStringLiteral("resultView"));
    buildLayout();
    // Both signals lead to refreshHighlight alone, as a new word or engine changes the shading but
    // not the text or the buttons. Playing, generating and exporting arrive through setSpeechState
    // instead.
    connect(&m_speech, &TextToSpeechService::highlightRangeChanged, this, &TranscriptionResultView::refreshHighlight);
    connect(&m_speech, &TextToSpeechService::currentEngineTypeChanged, this, &TranscriptionResultView::refreshHighlight);
    // Must follow buildLayout, since refresh uses the widgets without checking that they exist.
    refresh();
}

// Appends to the bar's layout, so the order of calls in buildLayout is the order on screen, and
// m_bar needs its layout before the first call. The icon name is only stored as the "symbol"
// property here; refresh reads it and paints the icon in the current colours.
QToolButton* TranscriptionResultView::addBarButton(const QString& objectName, const char* key, const QString& icon)
{
    QToolButton* button = barButton(objectName, L10n::text(key), m_bar);
    if (!icon.isEmpty()) button->setProperty("symbol", icon);
    m_bar->layout()->addWidget(button);
    return button;
}

void TranscriptionResultView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Eliding in the middle keeps both the start of a long file name and its extension in view.
    m_name = new ElidedLabel(Qt::ElideMiddle, this);
    m_name->setObjectName(QStringLiteral("resultName"));
    FileViewStyle::setHeadline(m_name);
    titles->addWidget(m_name);
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("resultDuration"));
    FileViewStyle::setCaption(m_duration);
    titles->addWidget(m_duration);
    header->addLayout(titles, 1);
    // The counts and the timestamps toggle sit in the header, so the action bar below fits a
    // narrow window in one row.
    auto* counts = new QVBoxLayout;
    counts->setSpacing(0);
    m_words = new QLabel(this);
    m_words->setObjectName(QStringLiteral("resultWords"));
    m_chars = new QLabel(this);
    m_chars->setObjectName(QStringLiteral("resultChars"));
    for (QLabel* label : {m_words, m_chars}) {
        label->setAlignment(Qt::AlignRight);
        FileViewStyle::setCaption(label);
        counts->addWidget(label);
    }
    header->addLayout(counts);
    header->addSpacing(4);
    m_timestamps = barButton(QStringLiteral("resultTimestamps"), L10n::text(QT_TRID_NOOP("fileTranscription.result.timestamps")), this);
    m_timestamps->setCheckable(true);
    FileViewStyle::setCaption(m_timestamps);
    // Qt has already flipped the button when clicked arrives. With the flag false, a click checks
    // the button, the next line unchecks it, and it stays so until setFile brings a file whose
    // flag is true. setChecked does not emit clicked, so the handler is not entered again.
    connect(m_timestamps, &QToolButton::clicked, this, [this] {
        m_timestamps->setChecked(m_file.showTimestamps);  // the file's flag decides, once it changes
        emit toggleTimestampsRequested();
    });
    header->addWidget(m_timestamps, 0, Qt::AlignVCenter);
    m_close = FileViewStyle::flatButton(QStringLiteral("resultClose"), this);
    m_close->setFixedSize(26, 26);
    m_close->setToolTip(L10n::text(QT_TRID_NOOP("fileTranscription.result.close")));
    connect(m_close, &QPushButton::clicked, this, &TranscriptionResultView::closeRequested);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(FileViewStyle::divider(this));

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    m_resultPage = new QWidget(m_pages);
    auto* result = new QVBoxLayout(m_resultPage);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(0);
    m_text = new QTextBrowser(m_resultPage);
    m_text->setObjectName(QStringLiteral("resultText"));
    // Keeps the browser from following a link and replacing the text with another document.
    m_text->setOpenLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Matches the 12-pixel side margins of the header and the action row, so the text lines up
    // with them.
    m_text->document()->setDocumentMargin(12);
    // The viewport would otherwise fill its own rectangle; left unfilled, it shows the rounded
    // background drawn by paintEvent.
    m_text->viewport()->setAutoFillBackground(false);
    result->addWidget(m_text, 1);
    result->addWidget(FileViewStyle::divider(m_resultPage));

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 8, 12, 8);
    // The stretch takes the spare width and pushes the bar to the right edge.
    actions->addStretch();

    m_bar = new QWidget(m_resultPage);
    m_bar->setObjectName(QStringLiteral("resultActions"));
    // Has to exist before the first addBarButton call, which adds to m_bar's layout.
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    m_copy = addBarButton(QStringLiteral("resultCopy"), QT_TRID_NOOP("fileTranscription.result.copy"), {});
    connect(m_copy, &QToolButton::clicked, this, &TranscriptionResultView::copyRequested);

    // Speech: generation status with Cancel, or Stop, or Play.
    m_generating = new QWidget(m_bar);
    m_generating->setObjectName(QStringLiteral("resultGenerating"));
    auto* generating = new QHBoxLayout(m_generating);
    generating->setContentsMargins(0, 0, 0, 0);
    generating->setSpacing(6);
    generating->addWidget(FileViewStyle::spinner(QStringLiteral("resultGeneratingSpinner"), m_generating));
    m_generatingText = new ElidedLabel(Qt::ElideRight, m_generating);
    m_generatingText->setObjectName(QStringLiteral("resultGeneratingText"));
    FileViewStyle::setCaption(m_generatingText);
    generating->addWidget(m_generatingText);
    // Icon only: the status text beside it needs the room in a narrow window.
    m_cancelGeneration = barButton(QStringLiteral("resultCancelGeneration"), QString(), m_generating);
    m_cancelGeneration->setToolTip(L10n::text(QT_TRID_NOOP("tts.cancel")));
    m_cancelGeneration->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // This button sits in the status widget's layout rather than directly in the bar, so it
    // bypasses addBarButton and sets the property itself. The child search in refresh is recursive
    // and still finds it.
    m_cancelGeneration->setProperty("symbol", QStringLiteral("window-close-symbolic"));
    // Cancelling generation and stopping playback are one request; the receiver tells them apart,
    // if it needs to, by the speech state.
    connect(m_cancelGeneration, &QToolButton::clicked, this, &TranscriptionResultView::stopPlaybackRequested);
    generating->addWidget(m_cancelGeneration);
    bar->addWidget(m_generating);
    m_stop = addBarButton(QStringLiteral("resultStop"), QT_TRID_NOOP("fileTranscription.result.stop"), QStringLiteral("media-playback-stop-symbolic"));
    connect(m_stop, &QToolButton::clicked, this, &TranscriptionResultView::stopPlaybackRequested);
    m_play = addBarButton(QStringLiteral("resultPlay"), QT_TRID_NOOP("fileTranscription.result.play"), QStringLiteral("media-playback-start-symbolic"));
    connect(m_play, &QToolButton::clicked, this, &TranscriptionResultView::playRequested);

    // Audio export: the done mark, the cancel spinner, or the export button.
    m_exportDone = addBarButton(QStringLiteral("resultExportDone"), QT_TRID_NOOP("tts.exportAudio"), QStringLiteral("emblem-ok-symbolic"));
    // A mark rather than an action: disabled, it takes no clicks while it stands in the export
    // button's place.
    m_exportDone->setEnabled(false);
    m_cancelExport = spinnerButton(QStringLiteral("resultCancelExport"), m_bar);
    m_cancelExport->setToolTip(L10n::text(QT_TRID_NOOP("tts.cancelExport")));
    // Connected to the service directly, so the view's owner gets no signal from this click.
    connect(m_cancelExport, &QToolButton::clicked, &m_speech, &TextToSpeechService::cancelExport);
    bar->addWidget(m_cancelExport);
    m_exportAudio = addBarButton(QStringLiteral("resultExportAudio"), QT_TRID_NOOP("tts.exportAudio"), QStringLiteral("document-save-symbolic"));
    connect(m_exportAudio, &QToolButton::clicked, this, &TranscriptionResultView::exportAudioRequested);

    // Speech and audio export show their icons only, their texts as tooltips: six labelled
    // buttons do not fit the window's width in every language.
    for (QToolButton* button : {m_stop, m_play, m_exportDone, m_exportAudio}) {
        // The text stays set although the style hides it, because the tooltip and the accessible
        // name are both taken from it.
        button->setToolTip(button->text());
        button->setAccessibleName(button->text());
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    // Summary: the running summary's cancel button, Show full text, or Summarise.
    m_summarizing = spinnerButton(QStringLiteral("resultSummarizing"), m_bar, &m_startingText);
    // The label's text is set once; refresh shows it only while the file reports that the server
    // is starting.
    m_startingText->setText(L10n::text(QT_TRID_NOOP("fileTranscription.result.startingAI")));
    connect(m_summarizing, &QToolButton::clicked, this, &TranscriptionResultView::cancelSummarizationRequested);
    bar->addWidget(m_summarizing);
    m_showFullText = addBarButton(QStringLiteral("resultShowFullText"), QT_TRID_NOOP("fileTranscription.result.showFullText"), {});
    // The same toggle serves both ways: this button leaves the summary, and Summarise returns to
    // one already made.
    connect(m_showFullText, &QToolButton::clicked, this, &TranscriptionResultView::toggleSummaryRequested);
    m_summarize = addBarButton(QStringLiteral("resultSummarize"), QT_TRID_NOOP("fileTranscription.result.summarize"), {});
    connect(m_summarize, &QToolButton::clicked, this, [this] {
        // A summary made earlier is shown again rather than made anew.
        if (m_file.summary) emit toggleSummaryRequested();
        else emit summarizeRequested();
    });

    // Translation: the running translation's cancel button, Show original, or Translate.
    m_cancelTranslation = spinnerButton(QStringLiteral("resultCancelTranslation"), m_bar);
    m_cancelTranslation->setToolTip(L10n::text(QT_TRID_NOOP("fileTranscription.result.cancelTranslation")));
    connect(m_cancelTranslation, &QToolButton::clicked, this, &TranscriptionResultView::translationCancelled);
    bar->addWidget(m_cancelTranslation);
    m_showOriginal = addBarButton(QStringLiteral("resultShowOriginal"), QT_TRID_NOOP("fileTranscription.result.showOriginal"), {});
    connect(m_showOriginal, &QToolButton::clicked, this, &TranscriptionResultView::toggleTranslationRequested);
    m_translate = addBarButton(QStringLiteral("resultTranslate"), QT_TRID_NOOP("fileTranscription.result.translate"), {});
    // Goes through translate() rather than straight to a signal, because the stored translation's
    // language decides which request is sent.
    connect(m_translate, &QToolButton::clicked, this, &TranscriptionResultView::translate);

    // Not part of a group that refresh switches, so it can be used whenever the result page is
    // shown.
    m_save = addBarButton(QStringLiteral("resultSave"), QT_TRID_NOOP("fileTranscription.result.save"), {});
    makeProminent(m_save);
    connect(m_save, &QToolButton::clicked, this, &TranscriptionResultView::saveRequested);
    actions->addWidget(m_bar);
    result->addLayout(actions);
    m_pages->addWidget(m_resultPage);

    // No result (queued again, running or failed): a spinner and the processing text.
    m_placeholder = new QWidget(m_pages);
    m_placeholder->setObjectName(QStringLiteral("resultPlaceholder"));
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(8);
    placeholder->addStretch();
    placeholder->addWidget(FileViewStyle::spinner(QStringLiteral("resultPlaceholderSpinner"), m_placeholder), 0, Qt::AlignHCenter);
    m_placeholderText = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.status.processing")), m_placeholder);
    m_placeholderText->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(m_placeholderText);
    placeholder->addStretch();
    m_pages->addWidget(m_placeholder);
}

void TranscriptionResultView::setFile(const TranscriptionFile& file)
{
    // The whole file is replaced, so flags such as showSummary and isTranslating come from the
    // caller each time. Text the browser already holds is not set again, see refreshText.
    m_file = file;
    refresh();
}

void TranscriptionResultView::setTargetLanguageCode(const QString& code)
{
    // Needs no refresh: the code is read only when Translate is clicked, and nothing on screen
    // depends on it.
    m_targetLanguageCode = code;
}

void TranscriptionResultView::setSpeechState(const SpeechState& state)
{
    // An equal state returns early, which spares repainting the icons and palettes when the same
    // state is reported again.
    if (m_state == state) return;
    m_state = state;
    refresh();
}

QString TranscriptionResultView::shownText() const
{
    // The text last chosen by refreshText, be it transcript, summary or translation; empty while
    // the file has no result.
    return m_shownText;
}

void TranscriptionResultView::translate()
{
    // A translation into the current target is only shown again; another target is made anew.
    if (m_file.translatedText && m_file.translationLanguage == m_targetLanguageCode) {
        emit toggleTranslationRequested();
        return;
    }
    // Reached with no translation, or with one in another language: a stored "de" text with target
    // "fr" asks for a new translation, while target "de" would have toggled the stored one.
    emit translateRequested();
}

// Rebuilds the visible state from m_file and m_state alone, so it can be repeated at will and does
// not depend on what was shown before. Within each group of the bar the conditions exclude one
// another, so one button or status stands in each place.
void TranscriptionResultView::refresh()
{
    const QColor secondary = FileViewStyle::secondary(this);
    m_name->setFullText(m_file.filename());
    m_duration->setText(m_file.formattedDuration());
    FileViewStyle::setTextColor(m_duration, secondary);
    m_close->setIcon(FileViewStyle::symbolIcon(QStringLiteral("window-close-symbolic"), secondary));
    FileViewStyle::setTextColor(m_placeholderText, secondary);

    const std::optional<FileTranscriptionResult>& result = m_file.result;
    // The page follows the result itself, not a status: a file that loses its result when queued
    // again falls back to the placeholder.
    m_pages->setCurrentWidget(result ? m_resultPage : m_placeholder);
    for (QWidget* counts : {static_cast<QWidget*>(m_words), static_cast<QWidget*>(m_chars)}) counts->setVisible(result.has_value());
    // Everything below reads the result, so the method ends here without one. Clearing m_shownText
    // makes shownText() empty although the hidden browser still holds the earlier text.
    if (!result) {
        m_timestamps->setVisible(false);
        m_shownText.clear();
        return;
    }
    refreshText();

    // The counts are of the text they stand beside: a shown summary or translation is counted, not
    // the transcript.
    const std::optional<QString> shownOther = m_file.showSummary && m_file.summary ? m_file.summary
                                              : m_file.showTranslation            ? m_file.translatedText
                                                                                  : std::nullopt;
    // A summary wins over a translation when both flags are set. If the flagged text does not
    // exist, shownOther is empty and the counts stored with the transcript are used instead of
    // counting again.
    const qint64 words = shownOther ? wordCount(*shownOther) : result->wordCount;
    const qint64 characters = shownOther ? characterCount(*shownOther) : result->characterCount;
    m_words->setText(L10n::format(QT_TRID_NOOP("fileTranscription.result.words %lld"), words));
    m_chars->setText(L10n::format(QT_TRID_NOOP("fileTranscription.result.chars %lld"), characters));
    FileViewStyle::setTextColor(m_words, secondary);
    FileViewStyle::setTextColor(m_chars, secondary);

    // The timestamps toggle follows the segments of what is shown; a whole-text translation has none.
    const auto& segments = m_file.showTranslation ? m_file.translatedSegments : result->segments;
    // The optional is tested before its list is read. A shown summary hides the toggle even if the
    // transcript has segments, as refreshText ignores timestamps there.
    m_timestamps->setVisible(segments && !segments->isEmpty() && !m_file.showSummary);
    m_timestamps->setChecked(m_file.showTimestamps);
    m_timestamps->setIcon(FileViewStyle::symbolIcon(QStringLiteral("appointment-soon-symbolic"),
                                                    m_file.showTimestamps ? FileViewStyle::accent(this) : secondary));

    // Generation that serves an export is not shown as speech. With isGenerating and
    // isExportingAudio both true and isPlaying false, Play stays visible and the export's cancel
    // spinner shows the activity.
    const bool generating = m_state.isGenerating && !m_state.isExportingAudio;
    m_generating->setVisible(generating);
    m_generatingText->setFullText(m_state.generationStatusText);
    FileViewStyle::setTextColor(m_generatingText, secondary);
    m_stop->setVisible(!generating && m_state.isPlaying);
    m_play->setVisible(!generating && !m_state.isPlaying);

    // Success is tested first: if exportSuccess and isExportingAudio were both true, only the done
    // mark would show.
    m_exportDone->setVisible(m_state.exportSuccess);
    m_cancelExport->setVisible(!m_state.exportSuccess && m_state.isExportingAudio);
    m_exportAudio->setVisible(!m_state.exportSuccess && !m_state.isExportingAudio);

    m_summarizing->setVisible(m_file.isSummarizing);
    // Set before the width is measured, because a layout leaves hidden widgets out of its size
    // hint. Without the label the hint is 8 + 40 + 8 = 56 and the minimum of 60 applies; with it
    // the button grows to fit the text.
    m_startingText->setVisible(m_file.isServerStarting);
    // The button's face is a layout of its own, which the button's size hint does not count.
    m_summarizing->setMinimumWidth(std::max(60, m_summarizing->layout()->sizeHint().width()));
    // A click requests cancellation in both cases; only the explanation differs.
    m_summarizing->setToolTip(L10n::text(m_file.isServerStarting ? QT_TRID_NOOP("fileTranscription.result.serverStarting")
                                                                 : QT_TRID_NOOP("fileTranscription.result.cancelSummarization")));
    // While a summary is being made, the cancel button replaces both this one and Summarise,
    // whatever showSummary says.
    m_showFullText->setVisible(!m_file.isSummarizing && m_file.showSummary);
    m_summarize->setVisible(!m_file.isSummarizing && !m_file.showSummary);

    // Follows the summary group's pattern: a running translation hides both other buttons,
    // otherwise showTranslation picks one.
    m_cancelTranslation->setVisible(m_file.isTranslating);
    m_showOriginal->setVisible(!m_file.isTranslating && m_file.showTranslation);
    m_translate->setVisible(!m_file.isTranslating && !m_file.showTranslation);

    // The icons are pixmaps in a fixed colour, so they are painted anew from the current palette
    // on each refresh. Text-only and spinner buttons have no "symbol" property and are skipped.
    for (QToolButton* button : m_bar->findChildren<QToolButton*>()) {
        const QString symbol = button->property("symbol").toString();
        if (symbol.isEmpty()) continue;
        const QColor color = button == m_exportDone ? FileViewStyle::green() : button->palette().color(QPalette::ButtonText);
        button->setIcon(FileViewStyle::symbolIcon(symbol, color));
    }
    FileViewStyle::setTextColor(m_exportDone, FileViewStyle::green());
}

void TranscriptionResultView::refreshText()
{
    // displayText comes first; if it yields nothing, the plain transcript is shown, and an empty
    // string if there is no result either.
    const QString text = m_file.displayText().value_or(m_file.result ? m_file.result->text : QString());
    QFont font = this->font();
    if (m_file.showTimestamps && !m_file.showSummary) {
        // A fixed-pitch font gives timestamps of equal length equal width. Starting from the
        // view's own font above brings the normal one back once timestamps are off or a summary is
        // shown.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    // Setting a font lays out the whole document again, so an equal one is skipped.
    if (m_text->font() != font) m_text->setFont(font);
    // Setting text loses the selection and scroll position, so it is avoided when the browser
    // already holds it. The second test matters after a spell without a result: m_shownText was
    // cleared, so an empty new transcript would equal it while the browser still held the old
    // text.
    if (text != m_shownText || m_text->toPlainText() != text) {
        m_shownText = text;
        m_text->setPlainText(text);
    }
    // Runs even if the text is unchanged, since a new speech state may have started or ended
    // playback. It comes after m_shownText is updated because the shading is applied against that
    // string.
    refreshHighlight();
}

void TranscriptionResultView::refreshHighlight()
{
    // The speech signals can arrive while the placeholder is up, when there is no text to shade.
    if (!m_file.result) return;
    // The neural voice reports no words; the system voice's range is applied to the shown text
    // as it stands, whatever text is being spoken.
    const bool systemSpeech = m_state.isPlaying && m_speech.currentEngineType() == TTSEngineType::System;
    // Outside system speech the range is dropped, even if the service still reports one. The call
    // below then gets location -1 and length 0; a range at 12 of length 5 is passed on as 12 and
    // 5.
    const std::optional<SpokenRange> range = systemSpeech ? m_speech.highlightRange() : std::nullopt;
    SpokenWordShade::apply(m_text->document(), m_shownText, range ? range->location : -1, range ? range->length : 0);
}

void TranscriptionResultView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons and faded text colours were computed from the old palette and must be made again. The
    // m_bar test holds refresh back until the bar exists. refresh sets palettes on child widgets
    // only, so it does not trigger this event on the view again.
    if (event->type() == QEvent::PaletteChange && m_bar) refresh();
}

void TranscriptionResultView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the 8-pixel rounding are left unpainted, so what lies behind the view
    // shows there.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Base));
}
