/*
 * Builds the transcription tab and keeps its controls in step with `AppState`. A user's choice
 * goes through `change` into the settings; the `settingsChanged` signal then runs `refresh`, which
 * reads the stored values back into the controls, so edits made elsewhere show up too. Download
 * state flows one way: the buttons call the supplied actions, and signals from `AppState` drive
 * `refreshDownload` and `refreshLLMModels`. Filling a control from `refresh` must not count as a
 * user's choice, which decides the signals connected here and the blocker around the slider.
 */
#include "windows/settings/TranscriptionSettingsTab.h"

#include "model/AppState.h"
#include "model/LLMModelInfo.h"
#include "model/ModelInfo.h"
#include "model/TranscriptionLanguage.h"
#include "base/L10n.h"
#include "windows/common/MessageBoxes.h"
#include "windows/settings/SettingsStyle.h"
#include "windows/settings/TranslationTargets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

using SettingsStyle::Section;
using SettingsStyle::ToneLabel;

namespace {

// The recognition models offered: the shown text (a catalogue key that shows as written without
// an entry; %1 is the model's download size) and the stored name.
struct RecognitionChoice {
    const char* textKey;
    const char* name;
};
constexpr RecognitionChoice kRecognitionModels[] = {
    {QT_TRID_NOOP("Large v3 Turbo (~%1)"), "large-v3-turbo"},
    {QT_TRID_NOOP("Tiny (~%1)"), "tiny"},
};

// Both directions use this constant: position 7 is stored as 0.7, and a stored 0.7 is shown at
// position 7. The slider's range depends on it as well.
constexpr int kVadSteps = 10;  // the slider's positions are tenths

QPushButton* smallButton(const char* key, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(L10n::text(key), parent);
    button->setObjectName(objectName);
    return button;
}

QHBoxLayout* bareRow(QWidget* page)
{
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

TranscriptionSettingsTab::TranscriptionSettingsTab(AppState& appState, Actions actions, QString modelInUse, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_actions(std::move(actions)), m_modelInUse(std::move(modelInUse))
{
    setObjectName(QStringLiteral("transcriptionSettingsTab"));
    QVBoxLayout* column = SettingsStyle::scrollingColumn(this);

    // 1. Recognition model.
    auto* model = new Section(QT_TRID_NOOP("settings.section.model"), QT_TRID_NOOP("settings.model.description"),
                              QStringLiteral("modelSection"), this);
    m_model = new QComboBox(model);
    m_model->setObjectName(QStringLiteral("modelPicker"));
    // The stored name travels as item data, so `refresh` can find the entry whatever its
    // translated text or position.
    for (const RecognitionChoice& choice : kRecognitionModels)
        m_model->addItem(L10n::format(choice.textKey, ModelInfo::named(QLatin1String(choice.name)).sizeText()),
                         QString::fromLatin1(choice.name));
    // `activated` fires only when the user picks an entry, not on `setCurrentIndex`. With
    // `currentIndexChanged`, each `refresh` that moves the selection would write the settings
    // again.
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        const QString name = m_model->itemData(index).toString();
        change([&name](UserSettings& settings) { settings.modelName = name; });
    });
    model->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.model")), m_model, model));
    m_restartNote = new ToneLabel(L10n::text(QT_TRID_NOOP("settings.model.restartRequired")), ToneLabel::Tone::Warning, 0.9, model);
    m_restartNote->setObjectName(QStringLiteral("modelRestartNote"));
    model->addRow(m_restartNote);
    column->addWidget(model);

    // 2. Language.
    auto* language = new Section(QT_TRID_NOOP("settings.section.language"), QT_TRID_NOOP("settings.language.description"),
                                 QStringLiteral("languageSection"), this);
    m_language = new QComboBox(language);
    m_language->setObjectName(QStringLiteral("languagePicker"));
    // These items carry no data: an entry's position is its position in `allCases`. The handler
    // below and `refresh` both rely on that, so the items must not be sorted or filtered on their
    // own.
    for (TranscriptionLanguage case_ : allCases<TranscriptionLanguage>()) m_language->addItem(displayName(case_));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const QList<TranscriptionLanguage>& cases = allCases<TranscriptionLanguage>();
        if (index < 0 || index >= cases.size()) return;
        const TranscriptionLanguage chosen = cases[index];
        change([chosen](UserSettings& settings) { settings.language = chosen; });
    });
    language->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.language")), m_language, language));
    column->addWidget(language);

    // 3. Voice-activity sensitivity.
    auto* vad = new Section(QT_TRID_NOOP("settings.section.vad"), QT_TRID_NOOP("settings.vad.description"),
                            QStringLiteral("vadSection"), this);
    m_vadValue = new ToneLabel(QString(), ToneLabel::Tone::Secondary, 1.0, vad);
    m_vadValue->setObjectName(QStringLiteral("vadValue"));
    m_vadValue->setWordWrap(false);
    // Fixed-width digits keep the value from jittering sideways while the slider is dragged.
    m_vadValue->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    vad->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.vad.sensitivity")), m_vadValue, vad));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new ToneLabel(L10n::text(QT_TRID_NOOP("settings.vad.low")), ToneLabel::Tone::Secondary, 0.85, vad));
    m_vad = new QSlider(Qt::Horizontal, vad);
    m_vad->setObjectName(QStringLiteral("vadSlider"));
    m_vad->setAccessibleName(QStringLiteral("VAD"));
    m_vad->setRange(0, kVadSteps);
    m_vad->setPageStep(1);
    m_vad->setTickPosition(QSlider::TicksBelow);
    m_vad->setTickInterval(1);
    // Written at every step it passes while dragged, like a click or a key.
    connect(m_vad, &QSlider::valueChanged, this, [this](int step) {
        const double value = double(step) / kVadSteps;
        // Skips the write when the stored value already rounds to this position: with 0.52 stored,
        // arriving at step 5 leaves 0.52 as it is rather than flattening it to 0.5.
        if (std::lround(m_appState.settings().vadSensitivity * kVadSteps) == step) return;
        change([value](UserSettings& settings) { settings.vadSensitivity = value; });
    });
    sliderRow->addWidget(m_vad, 1);
    sliderRow->addWidget(new ToneLabel(L10n::text(QT_TRID_NOOP("settings.vad.high")), ToneLabel::Tone::Secondary, 0.85, vad));
    vad->addRow(sliderRow);
    column->addWidget(vad);

    // 4. Final re-transcription.
    auto* retranscription = new Section(QT_TRID_NOOP("settings.section.retranscription"),
                                        QT_TRID_NOOP("settings.retranscription.description"),
                                        QStringLiteral("retranscriptionSection"), this);
    m_retranscription = new QCheckBox(L10n::text(QT_TRID_NOOP("settings.retranscription.enable")), retranscription);
    m_retranscription->setObjectName(QStringLiteral("finalRetranscription"));
    // `clicked` is not emitted by `setChecked`, so the update in `refresh` does not come back here
    // as an edit.
    connect(m_retranscription, &QCheckBox::clicked, this, [this](bool on) {
        change([on](UserSettings& settings) { settings.enableFinalRetranscription = on; });
    });
    retranscription->addRow(m_retranscription);
    column->addWidget(retranscription);

    // 5. Summarisation model.
    auto* summarization = new Section(QT_TRID_NOOP("settings.section.summarization"),
                                      QT_TRID_NOOP("settings.summarization.description"),
                                      QStringLiteral("summarizationSection"), this);
    m_llmModel = new QComboBox(summarization);
    m_llmModel->setObjectName(QStringLiteral("llmModelPicker"));
    for (const LLMModelInfo& entry : LLMModelInfo::availableModels()) m_llmModel->addItem(llmModelText(entry), entry.id);
    // Goes through `setLLMModelId` rather than straight to `change`, because the downloaded flag
    // has to follow the new selection.
    connect(m_llmModel, &QComboBox::activated, this, [this](int index) { setLLMModelId(m_llmModel->itemData(index).toString()); });
    summarization->addRow(
        SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.summarization.model")), m_llmModel, summarization));

    // Three pages share this one row: downloading, downloaded and not downloaded.
    // `refreshDownload` picks the one that shows, so the buttons of the other two cannot be
    // clicked.
    m_downloadRow = new QStackedWidget(summarization);
    m_downloadRow->setObjectName(QStringLiteral("llmDownloadStatus"));
    m_downloadingPage = new QWidget(m_downloadRow);
    QHBoxLayout* downloading = bareRow(m_downloadingPage);
    m_downloadProgress = new QProgressBar(m_downloadingPage);
    m_downloadProgress->setObjectName(QStringLiteral("llmDownloadProgress"));
    // Counted in thousandths, so the bar moves in finer steps than the whole percentages beside
    // it.
    m_downloadProgress->setRange(0, 1000);
    m_downloadProgress->setTextVisible(false);
    m_downloadProgress->setFixedWidth(120);
    downloading->addWidget(m_downloadProgress);
    m_downloadPercent = new ToneLabel(QString(), ToneLabel::Tone::Secondary, 0.9, m_downloadingPage);
    m_downloadPercent->setObjectName(QStringLiteral("llmDownloadPercent"));
    m_downloadPercent->setWordWrap(false);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size; this takes over the label's reduced size so
    // that the number matches the other small texts.
    digits.setPointSizeF(m_downloadPercent->font().pointSizeF());
    m_downloadPercent->setFont(digits);
    downloading->addWidget(m_downloadPercent);
    downloading->addStretch(1);
    QPushButton* cancel = smallButton(QT_TRID_NOOP("common.cancel"), QStringLiteral("llmCancel"), m_downloadingPage);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // An action may be left unset, and calling an empty `std::function` throws, hence the test
        // before each of the three calls.
        if (m_actions.onCancelLLMDownload) m_actions.onCancelLLMDownload();
    });
    downloading->addWidget(cancel);
    m_downloadRow->addWidget(m_downloadingPage);

    m_downloadedPage = new QWidget(m_downloadRow);
    QHBoxLayout* downloaded = bareRow(m_downloadedPage);
    auto* mark = new ToneLabel(QStringLiteral("✓ ") + L10n::text(QT_TRID_NOOP("settings.summarization.modelDownloaded")),
                               ToneLabel::Tone::Success, 0.9, m_downloadedPage);
    mark->setObjectName(QStringLiteral("llmDownloaded"));
    downloaded->addWidget(mark, 1);
    QPushButton* remove = smallButton(QT_TRID_NOOP("settings.summarization.deleteModel"), QStringLiteral("llmDelete"), m_downloadedPage);
    connect(remove, &QPushButton::clicked, this, &TranscriptionSettingsTab::confirmLLMModelDeletion);
    downloaded->addWidget(remove);
    m_downloadRow->addWidget(m_downloadedPage);

    m_notDownloadedPage = new QWidget(m_downloadRow);
    QHBoxLayout* notDownloaded = bareRow(m_notDownloadedPage);
    auto* absent = new ToneLabel(L10n::text(QT_TRID_NOOP("settings.summarization.modelNotDownloaded")), ToneLabel::Tone::Secondary,
                                 0.9, m_notDownloadedPage);
    absent->setObjectName(QStringLiteral("llmNotDownloaded"));
    notDownloaded->addWidget(absent, 1);
    QPushButton* download = smallButton(QT_TRID_NOOP("settings.summarization.downloadModel"), QStringLiteral("llmDownload"),
                                        m_notDownloadedPage);
    download->setDefault(true);  // the prominent action of the row
    connect(download, &QPushButton::clicked, this, [this] {
        if (m_actions.onDownloadLLMModel) m_actions.onDownloadLLMModel();
    });
    notDownloaded->addWidget(download);
    m_downloadRow->addWidget(m_notDownloadedPage);
    // Must come after all three pages are added: the stack's size hint covers its largest page, so
    // the fixed height fits each of them and the rows below stay put when the page changes.
    m_downloadRow->setFixedHeight(m_downloadRow->sizeHint().height());
    summarization->addRow(m_downloadRow);

    m_downloadError = new ToneLabel(QString(), ToneLabel::Tone::Error, 0.9, summarization);
    m_downloadError->setObjectName(QStringLiteral("llmDownloadError"));
    // Lets the user select the error text and copy it.
    m_downloadError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summarization->addRow(m_downloadError);
    column->addWidget(summarization);

    // 6. Translation.
    auto* translation = new Section(QT_TRID_NOOP("settings.section.translation"), QT_TRID_NOOP("settings.translation.description"),
                                    QStringLiteral("translationSection"), this);
    m_translationTarget = new QComboBox(translation);
    m_translationTarget->setObjectName(QStringLiteral("translationTargetPicker"));
    for (const TranslationTargets::Target& target : TranslationTargets::all()) m_translationTarget->addItem(target.name, target.code);
    connect(m_translationTarget, &QComboBox::activated, this, [this](int index) {
        const QString code = m_translationTarget->itemData(index).toString();
        change([&code](UserSettings& settings) { settings.translationTargetLanguage = code; });
    });
    translation->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.translation.targetLanguage")),
                                                   m_translationTarget, translation));
    column->addWidget(translation);
    column->addStretch(1);

    connect(&m_appState, &AppState::settingsChanged, this, &TranscriptionSettingsTab::refresh);
    connect(&m_appState, &AppState::downloadedLLMModelIdsChanged, this, &TranscriptionSettingsTab::refreshLLMModels);
    // The loop works because the four signals have the same signature: the braced list needs a
    // single member-pointer type. A signal with other parameters needs its own `connect`.
    for (auto signal : {&AppState::isLLMDownloadingChanged, &AppState::llmDownloadProgressChanged, &AppState::isLLMDownloadedChanged,
                        &AppState::llmDownloadErrorChanged})
        connect(&m_appState, signal, this, &TranscriptionSettingsTab::refreshDownload);
    // The signals only report later changes, so the controls are filled once here. `refresh`
    // covers the download row too, but not the icons in the model list, which depend on the set of
    // downloaded ids.
    refresh();
    refreshLLMModels();
}

QString TranscriptionSettingsTab::llmModelText(const LLMModelInfo& model)
{
    const QString size = L10n::dataSize(model.totalSizeBytes());
    return QStringLiteral("%1 (%2)").arg(model.name, size);
}

QString TranscriptionSettingsTab::vadValueText(double sensitivity)
{
    return L10n::percent(sensitivity * 100.0);
}

void TranscriptionSettingsTab::setLLMModelId(const QString& id)
{
    // The downloaded flag in `AppState` stands for the selected model, not for a particular id. It
    // is therefore worked out again from the set of downloaded ids after the id is stored; without
    // that step the row would go on showing the previous model's state.
    change([&id](UserSettings& settings) { settings.llmModelId = id; });
    m_appState.setLLMDownloaded(m_appState.downloadedLLMModelIds().contains(id));
}

// Gigabytes go with one click, and a download takes long to bring them back: ask first.
void TranscriptionSettingsTab::confirmLLMModelDeletion()
{
    // One question at a time: further clicks are ignored while the box exists. The member is a
    // `QPointer`, so it clears itself when the box is destroyed and the next click can ask again.
    if (m_deleteConfirmation) return;
    const std::optional<LLMModelInfo> model = LLMModelInfo::find(m_appState.settings().llmModelId);
    // The stored id may not be in the catalogue; then there is no name or size to ask about, and
    // nothing happens.
    if (!model) return;
    const QString size = L10n::dataSize(model->totalSizeBytes());
    const QString question = L10n::format(QT_TRID_NOOP("settings.summarization.deleteConfirm %@"), model->name);
    // Deletion is left to the callback passed last. The returned box is kept for the check at the
    // top of this method.
    m_deleteConfirmation = openDestructiveConfirmation(
        this, QStringLiteral("llmDelete"), question, question,
        L10n::format(QT_TRID_NOOP("settings.summarization.deleteConfirm.detail %@"), size),
        L10n::text(QT_TRID_NOOP("settings.summarization.deleteModel")), [this] {
            if (m_actions.onDeleteLLMModel) m_actions.onDeleteLLMModel();
        });
}

// The one way this tab writes settings. The callback should touch only the field its control
// stands for, so that the other settings keep their values.
void TranscriptionSettingsTab::change(const std::function<void(UserSettings&)>& edit)
{
    m_appState.changeSettings(edit);
}

void TranscriptionSettingsTab::refresh()
{
    const UserSettings& settings = m_appState.settings();
    // The stored name is first resolved through `ModelInfo::named`, and the resolved entry's name
    // is looked up in the list. The restart note below compares that same resolved name, so picker
    // and note judge the same model.
    m_model->setCurrentIndex(m_model->findData(ModelInfo::named(settings.modelName).name));
    m_restartNote->setVisible(ModelInfo::named(settings.modelName).name != m_modelInUse);
    // Turns the language back into its position in `allCases`, the order the items were added in.
    // A value not found gives -1, which clears the selection.
    m_language->setCurrentIndex(int(allCases<TranscriptionLanguage>().indexOf(settings.language)));
    // Clamps first, then rounds to the nearest position: 0.74 gives 7.4 and so 7, while 1.3 is cut
    // to 1.0 and gives 10.
    const int step = int(std::lround(std::clamp(settings.vadSensitivity, 0.0, 1.0) * kVadSteps));
    if (m_vad->value() != step) {
        // Without the blocker, showing a value could change it. A stored 1.3 is shown at 10, but
        // the `valueChanged` handler would compare 13 with 10, see a difference and store 1.0.
        const QSignalBlocker blocker(m_vad);
        m_vad->setValue(step);
    }
    // Shows the stored value, not the slider's position: 0.74 reads as 74 percent although the
    // slider stands at 7.
    m_vadValue->setText(vadValueText(settings.vadSensitivity));
    m_retranscription->setChecked(settings.enableFinalRetranscription);
    // An id outside the lists selects nothing.
    m_llmModel->setCurrentIndex(m_llmModel->findData(settings.llmModelId));
    m_translationTarget->setCurrentIndex(m_translationTarget->findData(settings.translationTargetLanguage));
    refreshDownload();
}

void TranscriptionSettingsTab::refreshLLMModels()
{
    const QSet<QString>& downloaded = m_appState.downloadedLLMModelIds();
    const QIcon fetch = style()->standardIcon(QStyle::SP_ArrowDown);
    // Desktop themes need not have a "download" icon; the style's down arrow stands in when this
    // one does not.
    const QIcon fetchIcon = QIcon::fromTheme(QStringLiteral("download"), fetch);
    // An icon marks a model that would still have to be fetched. Downloaded ones get an empty
    // icon, which also removes the mark left from before their download.
    for (int i = 0; i < m_llmModel->count(); ++i)
        m_llmModel->setItemIcon(i, downloaded.contains(m_llmModel->itemData(i).toString()) ? QIcon() : fetchIcon);
}

void TranscriptionSettingsTab::refreshDownload()
{
    const bool downloading = m_appState.isLLMDownloading();
    // The picker is locked during a download so that the user cannot select another model while
    // the row shows this one's progress.
    m_llmModel->setEnabled(!downloading);
    // A running download is tested first, so it takes the row even if the downloaded flag is set.
    if (downloading) {
        const double progress = std::clamp(m_appState.llmDownloadProgress(), 0.0, 1.0);
        m_downloadProgress->setValue(int(std::lround(progress * 1000)));
        // Rounded down so that 100 appears only at the end: 0.996 shows 99 while the bar stands at
        // 996. The tiny addition makes up for binary fractions: 0.29 * 100 comes out just below 29
        // and would otherwise show as 28.
        m_downloadPercent->setText(L10n::percent(std::floor(progress * 100 + 1e-9)));
        m_downloadRow->setCurrentWidget(m_downloadingPage);
    } else if (m_appState.isLLMDownloaded()) {
        m_downloadRow->setCurrentWidget(m_downloadedPage);
    } else {
        m_downloadRow->setCurrentWidget(m_notDownloadedPage);
    }
    // The error has its own line below the row, independent of the page chosen above. Hiding the
    // label when there is no error keeps an empty line out of the section.
    const std::optional<QString>& error = m_appState.llmDownloadError();
    m_downloadError->setText(error.value_or(QString()));
    m_downloadError->setVisible(error.has_value());
}
