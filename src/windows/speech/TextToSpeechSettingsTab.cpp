/*
 * Builds the text-to-speech settings page once and afterwards redraws it from stored state. A
 * control writes its value through change() into AppState, and the settingsChanged signal leads to
 * refresh(), which decides what is visible, enabled and selected. Signals of the neural engine
 * lead to the same refresh(), so a click handler need not update the page itself. The voice lists
 * and the personal-voice status are cached in the tab and read again when it shows. Model loading
 * and the permission request run as coroutines that hold the tab through a QPointer, because it
 * may be closed while they wait.
 */
#include "windows/speech/TextToSpeechSettingsTab.h"

#include "model/AppState.h"
#include "base/L10n.h"
#include "windows/speech/Qwen3LoadProgressView.h"
#include "windows/speech/SpeechViewStyle.h"
#include "speech/TextToSpeechService.h"
#include "windows/common/WheelGuard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoroTask>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Defaults shared by the reset methods and by the checks that enable the reset buttons. Those
// checks compare floats with ==, which works because a slider stores step / divisor and each
// default lies on its slider's grid: 6 / 20 gives exactly 0.3f, 22 / 20 gives 1.1f and 6 / 2 gives
// 3.0f. A default between two steps could not be reached by dragging, so the reset button would
// stay enabled.
constexpr float kTemperature = 0.3f, kTopP = 0.8f, kRepetitionPenalty = 1.1f, kEosLogitBias = 3.0f;
// On the sliders below these are step 10 for rate, pitch and volume, and step 5 for the pause.
constexpr float kRate = 0.5f, kPitch = 1.0f, kVolume = 1.0f, kParagraphPause = 0.5f;

// Wraps by default so that long hints fit a narrow tab; sliderRow() turns wrapping off again for
// its value label.
QLabel* secondary(const QString& text, QWidget* parent, double scale = 0.88)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    SpeechViewStyle::secondary(label, scale);
    return label;
}

QLabel* coloured(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    SpeechViewStyle::coloured(label, color);
    return label;
}

// The model's speaker names as people write them: "ryan" → "Ryan", "uncle_fu" stays one word.
QString capitalised(const QString& name)
{
    QString result = name.toLower();
    // True at the beginning and after white space. An underscore is not white space, so "uncle_fu"
    // becomes "Uncle_fu" while "uncle fu" becomes "Uncle Fu". A leading digit uses the flag up:
    // "3d voice" becomes "3d Voice".
    bool start = true;
    for (QChar& c : result) {
        if (start && c.isLetter()) c = c.toUpper();
        start = c.isSpace();
    }
    return result;
}

}  // namespace

// Creates the widgets of both engines, whichever is chosen, because refresh() uses them without
// null checks. For the same reason the engine and settings connections and the first refresh()
// come last. The voice lists are still empty then, so the pickers hold just their default entry
// until showEvent() loads the voices.
TextToSpeechSettingsTab::TextToSpeechSettingsTab(AppState& appState, TextToSpeechService& speech, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_speech(speech)
{
    setObjectName(QStringLiteral("textToSpeechSettingsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the content take the width of the scroll area; without it the content would keep its
    // own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* form = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    WheelGuard::protect(scroll);

    // 1. Engine.
    QGroupBox* engine = section(QT_TRID_NOOP("settings.section.ttsEngine"), nullptr, QStringLiteral("ttsEngineSection"));
    auto* engineLayout = qobject_cast<QVBoxLayout*>(engine->layout());
    engineLayout->insertWidget(0, new QLabel(L10n::text(QT_TRID_NOOP("settings.tts.engine")), engine));
    m_engine = new QButtonGroup(this);
    // Index 0 holds the title, so the radio buttons start at 1. After the loop the counter stands
    // just past the last button, which is where the description goes.
    int position = 1;
    for (TTSEngineType type : allCases<TTSEngineType>()) {
        auto* radio = new QRadioButton(displayName(type), engine);
        radio->setObjectName(QStringLiteral("ttsEngine_") + toString(type));
        // The enum value serves as the button's id: the click handler casts it back, and refresh()
        // finds the button by it.
        m_engine->addButton(radio, static_cast<int>(type));
        engineLayout->insertWidget(position++, radio);
    }
    // idClicked is sent for clicks and not for setChecked(), so refresh() can select a button
    // without writing the setting again.
    connect(m_engine, &QButtonGroup::idClicked, this, [this](int id) {
        change([id](UserSettings& settings) { settings.ttsEngine = static_cast<TTSEngineType>(id); });
    });
    m_qwen3Description = secondary(L10n::text(QT_TRID_NOOP("settings.tts.engine.qwen3.description")), engine);
    engineLayout->insertWidget(position, m_qwen3Description);
    form->addWidget(engine);

    // 2. Neural model.
    m_modelSection = section(QT_TRID_NOOP("settings.section.ttsQwen3Model"), QT_TRID_NOOP("settings.tts.qwen3.modelDescription"),
                             QStringLiteral("ttsQwen3ModelSection"));
    m_modelState = new QWidget(m_modelSection);
    // The three pages share a plain column, not a stack. Hidden widgets take no room in a layout,
    // so the section is as tall as the one page that refresh() leaves visible.
    auto* modelPages = new QVBoxLayout(m_modelState);
    modelPages->setContentsMargins(0, 0, 0, 0);
    m_loadedPage = new QWidget(m_modelState);
    auto* loaded = new QVBoxLayout(m_loadedPage);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->addWidget(coloured(QStringLiteral("✓ ") + L10n::text(QT_TRID_NOOP("settings.tts.qwen3.modelLoaded")), SpeechViewStyle::kGreen, m_loadedPage));
    m_speakerRow = new QWidget(m_loadedPage);
    auto* speakerRow = new QHBoxLayout(m_speakerRow);
    speakerRow->setContentsMargins(0, 0, 0, 0);
    speakerRow->addWidget(new QLabel(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.speaker")), m_speakerRow));
    m_speaker = new QComboBox(m_speakerRow);
    m_speaker->setObjectName(QStringLiteral("ttsSpeaker"));
    // activated is sent when the user picks an entry, not when refresh() refills the list. The
    // default entry carries a null QVariant and is stored as no speaker; other entries carry the
    // model's raw name.
    connect(m_speaker, &QComboBox::activated, this, [this](int index) {
        const QVariant name = m_speaker->itemData(index);
        change([&name](UserSettings& settings) {
            settings.ttsSpeaker = name.isNull() ? std::nullopt : std::optional<QString>(name.toString());
        });
    });
    speakerRow->addWidget(m_speaker, 1);
    loaded->addWidget(m_speakerRow);
    auto* unload = new QPushButton(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.unload")), m_loadedPage);
    unload->setObjectName(QStringLiteral("ttsQwen3Unload"));
    connect(unload, &QPushButton::clicked, this, [this] { m_speech.qwen3Engine().unloadModel(); });
    loaded->addWidget(unload, 0, Qt::AlignLeft);
    modelPages->addWidget(m_loadedPage);

    m_downloadingPage = new Qwen3LoadProgressView(m_speech.qwen3Engine(), m_modelState);
    modelPages->addWidget(m_downloadingPage);

    m_fetchPage = new QWidget(m_modelState);
    auto* fetch = new QVBoxLayout(m_fetchPage);
    fetch->setContentsMargins(0, 0, 0, 0);
    fetch->setSpacing(8);
    m_fetch = new QPushButton(m_fetchPage);
    m_fetch->setObjectName(QStringLiteral("ttsQwen3Fetch"));
    connect(m_fetch, &QPushButton::clicked, this, &TextToSpeechSettingsTab::loadModel);
    fetch->addWidget(m_fetch, 0, Qt::AlignLeft);
    m_fetchNote = secondary(QString(), m_fetchPage);
    fetch->addWidget(m_fetchNote);
    m_modelError = coloured(QString(), SpeechViewStyle::kRed, m_fetchPage);
    m_modelError->setObjectName(QStringLiteral("ttsQwen3Error"));
    fetch->addWidget(m_modelError);
    modelPages->addWidget(m_fetchPage);
    // Index 0 places the pages above the footer that section() has already added.
    qobject_cast<QVBoxLayout*>(m_modelSection->layout())->insertWidget(0, m_modelState);
    form->addWidget(m_modelSection);

    // 3. Neural sampling.
    m_qwen3Params = section(QT_TRID_NOOP("settings.section.ttsQwen3Params"), QT_TRID_NOOP("settings.tts.qwen3.paramsDescription"),
                            QStringLiteral("ttsQwen3ParamsSection"));
    auto* params = qobject_cast<QVBoxLayout*>(m_qwen3Params->layout());
    auto two = [](float value) { return L10n::number(static_cast<double>(value), 2); };
    int row = 0;
    // Steps 0 to 20 over a divisor of 20 store 0.00 to 1.00 in steps of 0.05.
    params->insertWidget(row++, sliderRow(QStringLiteral("ttsTemperature"), QT_TRID_NOOP("settings.tts.qwen3.temperature"),
        QT_TRID_NOOP("settings.tts.qwen3.temperature.hint"), nullptr, QT_TRID_NOOP("settings.tts.qwen3.temperature.stable"),
        QT_TRID_NOOP("settings.tts.qwen3.temperature.creative"), 0, 20, 20.0f, [](const UserSettings& s) { return s.ttsTemperature; },
        [](UserSettings& s, float v) { s.ttsTemperature = v; }, two));
    // Starts at step 2, so the smallest value that can be set here is 0.10.
    params->insertWidget(row++, sliderRow(QStringLiteral("ttsTopP"), QT_TRID_NOOP("settings.tts.qwen3.topP"), QT_TRID_NOOP("settings.tts.qwen3.topP.hint"),
        nullptr, nullptr, nullptr, 2, 20, 20.0f, [](const UserSettings& s) { return s.ttsTopP; }, [](UserSettings& s, float v) { s.ttsTopP = v; }, two));
    // Steps 20 to 40 over 20 give 1.00 to 2.00; the default of 1.1 is step 22.
    params->insertWidget(row++, sliderRow(QStringLiteral("ttsRepetitionPenalty"), QT_TRID_NOOP("settings.tts.qwen3.repetitionPenalty"),
        QT_TRID_NOOP("settings.tts.qwen3.repetitionPenalty.hint"), nullptr, nullptr, nullptr, 20, 40, 20.0f,
        [](const UserSettings& s) { return s.ttsRepetitionPenalty; }, [](UserSettings& s, float v) { s.ttsRepetitionPenalty = v; }, two));
    // A divisor of 2 gives half-point steps from 0.0 to 10.0, so one decimal is enough in the
    // label.
    params->insertWidget(row++, sliderRow(QStringLiteral("ttsEosLogitBias"), QT_TRID_NOOP("settings.tts.qwen3.eosLogitBias"),
        QT_TRID_NOOP("settings.tts.qwen3.eosLogitBias.hint"), nullptr, QT_TRID_NOOP("settings.tts.qwen3.eosLogitBias.long"),
        QT_TRID_NOOP("settings.tts.qwen3.eosLogitBias.short"), 0, 20, 2.0f, [](const UserSettings& s) { return s.ttsEosLogitBias; },
        [](UserSettings& s, float v) { s.ttsEosLogitBias = v; }, [](float v) { return L10n::number(static_cast<double>(v), 1); }));
    m_qwen3Reset = new QPushButton(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.resetDefaults")), m_qwen3Params);
    m_qwen3Reset->setObjectName(QStringLiteral("ttsQwen3Reset"));
    connect(m_qwen3Reset, &QPushButton::clicked, this, &TextToSpeechSettingsTab::resetQwen3Parameters);
    // The counter now equals the number of slider rows, which puts the button below them and above
    // the footer.
    params->insertWidget(row, m_qwen3Reset, 0, Qt::AlignLeft);
    form->addWidget(m_qwen3Params);

    // 4. System voices.
    m_voiceSection = section(QT_TRID_NOOP("settings.section.ttsVoice"), QT_TRID_NOOP("settings.tts.enhancedHint"), QStringLiteral("ttsVoiceSection"));
    auto* voices = new QFormLayout;
    m_voiceEN = new QComboBox(m_voiceSection);
    m_voiceEN->setObjectName(QStringLiteral("ttsVoiceEN"));
    m_voiceRU = new QComboBox(m_voiceSection);
    m_voiceRU->setObjectName(QStringLiteral("ttsVoiceRU"));
    voices->addRow(L10n::text(QT_TRID_NOOP("settings.tts.voiceEN")), m_voiceEN);
    voices->addRow(L10n::text(QT_TRID_NOOP("settings.tts.voiceRU")), m_voiceRU);
    // The default entry carries an empty identifier, which previewVoice() reads as no voice chosen
    // for that language.
    connect(m_voiceEN, &QComboBox::activated, this, [this](int index) {
        const QString id = m_voiceEN->itemData(index).toString();
        change([&id](UserSettings& s) { s.ttsVoiceEN = id; });
    });
    connect(m_voiceRU, &QComboBox::activated, this, [this](int index) {
        const QString id = m_voiceRU->itemData(index).toString();
        change([&id](UserSettings& s) { s.ttsVoiceRU = id; });
    });
    auto* voiceLayout = qobject_cast<QVBoxLayout*>(m_voiceSection->layout());
    voiceLayout->insertLayout(0, voices);
    auto* preview = new QPushButton(L10n::text(QT_TRID_NOOP("settings.tts.preview")), m_voiceSection);
    preview->setObjectName(QStringLiteral("ttsPreview"));
    connect(preview, &QPushButton::clicked, this, &TextToSpeechSettingsTab::previewVoice);
    voiceLayout->insertWidget(1, preview, 0, Qt::AlignLeft);
    form->addWidget(m_voiceSection);

    // 5. Personal voices.
    m_personalSection = section(QT_TRID_NOOP("settings.section.ttsPersonalVoice"), QT_TRID_NOOP("settings.tts.personalVoice.description"),
                                QStringLiteral("ttsPersonalVoiceSection"));
    m_personalState = new QLabel(m_personalSection);
    m_personalState->setObjectName(QStringLiteral("ttsPersonalVoiceState"));
    m_personalAuthorize = new QPushButton(L10n::text(QT_TRID_NOOP("settings.tts.personalVoice.authorize")), m_personalSection);
    m_personalAuthorize->setObjectName(QStringLiteral("ttsPersonalVoiceAuthorize"));
    connect(m_personalAuthorize, &QPushButton::clicked, this, &TextToSpeechSettingsTab::authorizePersonalVoice);
    auto* personal = qobject_cast<QVBoxLayout*>(m_personalSection->layout());
    personal->insertWidget(0, m_personalState);
    personal->insertWidget(1, m_personalAuthorize, 0, Qt::AlignLeft);
    form->addWidget(m_personalSection);

    // 6. Speech.
    m_speechParams = section(QT_TRID_NOOP("settings.section.ttsParams"), nullptr, QStringLiteral("ttsParamsSection"));
    auto* speechLayout = qobject_cast<QVBoxLayout*>(m_speechParams->layout());
    row = 0;
    // Stored as 0.0 to 1.0 but shown doubled, as a factor: step 10 is stored as 0.5 and shown as
    // 1.0 times.
    speechLayout->insertWidget(row++, sliderRow(QStringLiteral("ttsRate"), QT_TRID_NOOP("settings.tts.rate"), nullptr, "Rate",
        QT_TRID_NOOP("settings.tts.rate.slow"), QT_TRID_NOOP("settings.tts.rate.fast"), 0, 20, 20.0f,
        [](const UserSettings& s) { return s.ttsRate; }, [](UserSettings& s, float v) { s.ttsRate = v; },
        [](float v) { return L10n::times(static_cast<double>(v) * 2.0, 1); }));
    // Steps 5 to 20 over 10 give 0.5 to 2.0.
    speechLayout->insertWidget(row++, sliderRow(QStringLiteral("ttsPitch"), QT_TRID_NOOP("settings.tts.pitch"), nullptr, "Pitch",
        QT_TRID_NOOP("settings.tts.pitch.low"), QT_TRID_NOOP("settings.tts.pitch.high"), 5, 20, 10.0f,
        [](const UserSettings& s) { return s.ttsPitch; }, [](UserSettings& s, float v) { s.ttsPitch = v; },
        [](float v) { return L10n::number(static_cast<double>(v), 1); }));
    // Stored as 0.0 to 1.0 and shown as a percentage: step 5 is stored as 0.5 and shown as 50
    // percent.
    speechLayout->insertWidget(row++, sliderRow(QStringLiteral("ttsVolume"), QT_TRID_NOOP("settings.tts.volume"), nullptr, "Volume", nullptr, nullptr,
        0, 10, 10.0f, [](const UserSettings& s) { return s.ttsVolume; }, [](UserSettings& s, float v) { s.ttsVolume = v; },
        [](float v) { return L10n::percent(static_cast<double>(v) * 100.0); }));
    // Tenths of a second up to 2.0. Step 0 divides to exactly 0.0f, so the equality test in the
    // formatter holds there and a word is shown instead of a number.
    speechLayout->insertWidget(row++, sliderRow(QStringLiteral("ttsParagraphPause"), QT_TRID_NOOP("settings.tts.paragraphPause"), nullptr,
        "Paragraph Pause", QT_TRID_NOOP("settings.tts.paragraphPause.none"), QT_TRID_NOOP("settings.tts.paragraphPause.long"), 0, 20, 10.0f,
        [](const UserSettings& s) { return s.ttsParagraphPause; }, [](UserSettings& s, float v) { s.ttsParagraphPause = v; },
        [](float v) { return v == 0.0f ? L10n::text(QT_TRID_NOOP("settings.tts.paragraphPause.none")) : L10n::seconds(static_cast<double>(v), 1); }));
    m_speechReset = new QPushButton(L10n::text(QT_TRID_NOOP("settings.tts.resetDefaults")), m_speechParams);
    m_speechReset->setObjectName(QStringLiteral("ttsSpeechReset"));
    connect(m_speechReset, &QPushButton::clicked, this, &TextToSpeechSettingsTab::resetSpeechParameters);
    speechLayout->insertWidget(row, m_speechReset, 0, Qt::AlignLeft);
    form->addWidget(m_speechParams);
    form->addStretch();

    // The braced list below has one element type, so a signal added to it must have the same
    // signature as the others.
    Qwen3TTSEngine& neural = m_speech.qwen3Engine();
    for (auto signal : {&Qwen3TTSEngine::isModelLoadedChanged, &Qwen3TTSEngine::isDownloadingChanged, &Qwen3TTSEngine::downloadProgressChanged,
                        &Qwen3TTSEngine::errorChanged, &Qwen3TTSEngine::modelChanged, &Qwen3TTSEngine::modelOnDiskChanged})
        connect(&neural, signal, this, &TextToSpeechSettingsTab::refresh);
    connect(&m_appState, &AppState::settingsChanged, this, &TextToSpeechSettingsTab::refresh);
    refresh();
}

// Makes a titled box whose column holds at most the footer. Callers insert their rows at indexes
// counted from 0, which pushes the footer to the bottom; addWidget() would put a row underneath
// it. They also cast the layout back to QVBoxLayout without checking the result, so the layout
// type must not change here alone.
QGroupBox* TextToSpeechSettingsTab::section(const char* headerKey, const char* footerKey, const QString& objectName)
{
    auto* box = new QGroupBox(L10n::text(headerKey), this);
    box->setObjectName(objectName);
    auto* layout = new QVBoxLayout(box);
    if (footerKey) layout->addWidget(secondary(L10n::text(footerKey), box));
    return box;
}

// Builds one titled slider and registers it in m_sliders, through which refresh() keeps it in step
// with the settings. A QSlider holds whole numbers, so the setting is the step divided by divisor,
// which must not be zero. read and write have to name the same field, otherwise the slider would
// jump back after a drag. The hint, accessible name and end captions may be null and are then left
// out.
QWidget* TextToSpeechSettingsTab::sliderRow(const QString& objectName, const char* titleKey, const char* hintKey, const char* accessibleName,
                                            const char* minimumKey, const char* maximumKey, int minimum, int maximum, float divisor,
                                            std::function<float(const UserSettings&)> read, std::function<void(UserSettings&, float)> write,
                                            std::function<QString(float)> format)
{
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(hintKey ? 4 : 8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(L10n::text(titleKey), row));
    titleRow->addStretch();
    auto* value = secondary(QString(), row, 1.0);
    value->setObjectName(objectName + QStringLiteral("Value"));
    value->setWordWrap(false);
    // Digits of equal width keep the label from shifting while the value changes during a drag.
    QFont digits = value->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("monospace")});
    value->setFont(digits);
    titleRow->addWidget(value);
    column->addLayout(titleRow);
    if (hintKey) column->addWidget(secondary(L10n::text(hintKey), row));
    auto* sliderLine = new QHBoxLayout;
    if (minimumKey) sliderLine->addWidget(secondary(L10n::text(minimumKey), row, 0.8));
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(objectName);
    // Comes before the connection below. Raising the minimum to 20, for example, moves the value
    // from 0 and emits valueChanged, which would otherwise write 1.0 into the settings while the
    // tab is being built.
    slider->setRange(minimum, maximum);
    if (accessibleName) slider->setAccessibleName(QString::fromLatin1(accessibleName));
    sliderLine->addWidget(slider, 1);
    if (maximumKey) sliderLine->addWidget(secondary(L10n::text(maximumKey), row, 0.8));
    column->addLayout(sliderLine);
    // The lambda copies read and write because it runs after this method has returned.
    connect(slider, &QSlider::valueChanged, this, [this, slider, divisor, read, write] {
        const float stored = static_cast<float>(slider->value()) / divisor;
        // Nothing is saved when the setting already holds this value.
        if (read(m_appState.settings()) == stored) return;
        change([&](UserSettings& settings) { write(settings, stored); });
    });
    // read is moved only after the lambda above has copied it. Moved earlier, it would leave the
    // lambda with an empty std::function, which throws when called.
    m_sliders.push_back({slider, value, std::move(read), divisor, std::move(format)});
    return row;
}

// The single path by which the controls edit a setting; the two reset methods call AppState
// directly. Several callers pass lambdas that capture local variables by reference, so the edit
// has to run before this returns.
void TextToSpeechSettingsTab::change(const std::function<void(UserSettings&)>& edit)
{
    m_appState.changeSettings(edit);
}

// Redraws the whole tab from the settings, the engine's state and the cached voice data. It runs
// often, for example during a download or a slider drag, so it must not write settings itself;
// sliders and pickers are therefore changed with their signals blocked.
void TextToSpeechSettingsTab::refresh()
{
    const UserSettings& settings = m_appState.settings();
    const Qwen3TTSEngine& neural = m_speech.qwen3Engine();
    const bool qwen3 = settings.ttsEngine == TTSEngineType::Qwen3;

    // button() returns null for an id that has no radio button; the selection then stays as it
    // was.
    if (QAbstractButton* chosen = m_engine->button(static_cast<int>(settings.ttsEngine))) chosen->setChecked(true);
    m_qwen3Description->setVisible(qwen3);
    m_modelSection->setVisible(qwen3);
    m_qwen3Params->setVisible(qwen3 && neural.isModelLoaded());
    m_voiceSection->setVisible(!qwen3);
    // A synthesiser without personal voices (espeak-ng) has nothing to allow.
    m_personalSection->setVisible(!qwen3 && m_personalVoiceStatus != PersonalVoiceAuthorization::Unsupported);
    m_speechParams->setVisible(!qwen3);

    // One of the model's states is drawn: loaded, loading, or ready to fetch or load.
    m_loadedPage->setVisible(neural.isModelLoaded());
    m_downloadingPage->setVisible(!neural.isModelLoaded() && neural.isDownloading());
    m_fetchPage->setVisible(!neural.isModelLoaded() && !neural.isDownloading());
    if (neural.isModelLoaded()) {
        const QStringList speakers = neural.speakerNames();
        m_speakerRow->setVisible(!speakers.isEmpty());
        const QSignalBlocker blocker(m_speaker);
        m_speaker->clear();
        m_speaker->addItem(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.speakerDefault")), QVariant());
        // The capitalised name is for display only. The raw name travels as item data, so "ryan"
        // is stored and found again although "Ryan" is shown.
        for (const QString& name : speakers) m_speaker->addItem(capitalised(name), name);
        const int index = settings.ttsSpeaker ? m_speaker->findData(*settings.ttsSpeaker) : 0;
        // findData() returns -1 for a stored speaker that this model does not offer. max() turns
        // that into 0, the default entry, and the stored name is left alone.
        m_speaker->setCurrentIndex(std::max(0, index));
    } else if (!neural.isDownloading()) {
        // As the cache was last looked at (each time the tab shows): the button loads either way,
        // fetching what is missing.
        const bool downloaded = neural.modelOnDisk() == Qwen3TTSEngine::ModelOnDisk::Complete;
        m_fetch->setText(L10n::text(downloaded ? QT_TRID_NOOP("settings.tts.qwen3.loadIntoMemory") : QT_TRID_NOOP("settings.tts.qwen3.download")));
        m_fetch->setIcon(QIcon::fromTheme(QString::fromLatin1(downloaded ? "media-flash" : "download")));
        m_fetchNote->setText(L10n::text(downloaded ? QT_TRID_NOOP("settings.tts.qwen3.cachedLocally") : QT_TRID_NOOP("settings.tts.qwen3.downloadSize")));
        m_modelError->setVisible(neural.error().has_value());
        m_modelError->setText(QStringLiteral("⚠ ") + neural.error().value_or(QString()));
    }

    for (SliderRow& row : m_sliders) {
        const float stored = row.read(settings);
        // Rounds to the nearest step, because a stored value need not lie on the grid: 0.33 with a
        // divisor of 20 gives 6.6 and therefore step 7.
        const int step = static_cast<int>(std::lround(stored * row.divisor));
        if (row.slider->value() != step) {
            // Without the blocker the valueChanged handler would replace a stored 0.33 with the
            // rounded 0.35 merely because the tab was drawn.
            const QSignalBlocker blocker(row.slider);
            row.slider->setValue(step);
        }
        // Shows the stored value, not the slider's position, so 0.33 still reads as 0.33 beside a
        // slider at step 7.
        row.value->setText(row.format(stored));
    }
    m_qwen3Reset->setEnabled(!qwen3ParametersAreDefault());
    m_speechReset->setEnabled(!speechParametersAreDefault());

    // Refills from the cached lists, so a redraw does not ask the speech service for its voices
    // again.
    fillVoices(m_voiceEN, m_enVoices, settings.ttsVoiceEN);
    fillVoices(m_voiceRU, m_ruVoices, settings.ttsVoiceRU);
    const bool denied = m_personalVoiceStatus == PersonalVoiceAuthorization::Denied;
    const bool authorized = m_personalVoiceStatus == PersonalVoiceAuthorization::Authorized;
    // Denied and Authorized each show a line of text; for other statuses the button that asks for
    // access takes its place.
    m_personalState->setVisible(denied || authorized);
    m_personalAuthorize->setVisible(!denied && !authorized);
    if (denied) m_personalState->setText(QStringLiteral("✕ ") + L10n::text(QT_TRID_NOOP("settings.tts.personalVoice.denied")));
    if (authorized) m_personalState->setText(QStringLiteral("✓ ") + L10n::text(QT_TRID_NOOP("settings.tts.personalVoice.authorized")));
    SpeechViewStyle::coloured(m_personalState, denied ? SpeechViewStyle::kRed : SpeechViewStyle::kGreen);
}

// Rebuilds one picker with the default entry first and each voice's identifier as item data, by
// which the stored choice is found again.
void TextToSpeechSettingsTab::fillVoices(QComboBox* picker, const QList<SpeechVoice>& voices, const QString& selected)
{
    const QSignalBlocker blocker(picker);
    picker->clear();
    picker->addItem(L10n::text(QT_TRID_NOOP("settings.tts.voiceDefault")), QString());
    for (const SpeechVoice& voice : voices) {
        const auto label = SystemTTSEngine::voiceQualityLabel(voice);
        // A missing and an empty quality label are treated alike, so no separator is left hanging
        // after the name.
        picker->addItem(label && !label->isEmpty() ? voice.name + QStringLiteral("  ·  ") + *label : voice.name, voice.identifier);
    }
    // A stored voice that is not installed stays stored; the picker then shows the default entry.
    picker->setCurrentIndex(std::max(0, picker->findData(selected)));
}

// Voices and model files can change while the tab is hidden, so both are looked at on each show.
void TextToSpeechSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model's files, off the main thread: refresh() follows once the engine knows.
    m_speech.qwen3Engine().lookForModel();
    loadVoices();
}

// Updates the three cached values before the one refresh() that draws them. Anything that changes
// the set of voices has to come through here or repeat these steps, as authorizePersonalVoice()
// does.
void TextToSpeechSettingsTab::loadVoices()
{
    m_enVoices = m_speech.availableVoices(QStringLiteral("en"));
    m_ruVoices = m_speech.availableVoices(QStringLiteral("ru"));
    m_personalVoiceStatus = m_speech.personalVoiceAuthorization();
    refresh();
}

// Starts the load and returns at once. The lambda captures nothing because captures would die with
// the temporary lambda at the first suspension, whereas the QPointer parameter is kept in the
// coroutine's own frame. Progress and the outcome reach the page through the engine's signals, so
// the tab is not touched after the wait and needs no second check.
void TextToSpeechSettingsTab::loadModel()
{
    [](QPointer<TextToSpeechSettingsTab> self) -> QCoro::Task<> {
        if (!self) co_return;
        auto loading = self->m_speech.qwen3Engine().loadModel();
        [[maybe_unused]] const auto loaded = co_await std::move(loading);  // the engine shows its own error
    }(QPointer(this));
}

// Asks for access in a coroutine built like the one in loadModel(), but here the tab is used after
// the wait.
void TextToSpeechSettingsTab::authorizePersonalVoice()
{
    [](QPointer<TextToSpeechSettingsTab> self) -> QCoro::Task<> {
        if (!self) co_return;
        auto request = self->m_speech.requestPersonalVoiceAccess();
        const PersonalVoiceAuthorization status = co_await std::move(request);
        // The tab may have been destroyed while the request was open; the QPointer is null then.
        if (!self) co_return;
        self->m_personalVoiceStatus = status;
        // An answer can change which voices are available, so both lists are fetched again before
        // drawing.
        self->m_enVoices = self->m_speech.availableVoices(QStringLiteral("en"));
        self->m_ruVoices = self->m_speech.availableVoices(QStringLiteral("ru"));
        self->refresh();
    }(QPointer(this));
}

// Works as a toggle: while the service is playing, a click stops all of its speech, including
// speech that this tab did not start.
void TextToSpeechSettingsTab::previewVoice()
{
    if (m_speech.isPlaying()) {
        m_speech.stopAll();
        return;
    }
    const UserSettings& settings = m_appState.settings();
    // Russian is previewed only if a Russian voice is chosen and no English one. With both chosen,
    // or neither, the English sample is read.
    const bool russian = !settings.ttsVoiceRU.isEmpty() && settings.ttsVoiceEN.isEmpty();
    if (russian) m_speech.speak(L10n::text(QT_TRID_NOOP("settings.tts.previewTextRU")), QStringLiteral("ru"), settings);
    else m_speech.speak(L10n::text(QT_TRID_NOOP("settings.tts.previewTextEN")), QStringLiteral("en"), settings);
}

// One edit sets the four values together, so the settings change once and not four times.
void TextToSpeechSettingsTab::resetQwen3Parameters()
{
    m_appState.changeSettings([](UserSettings& s) {
        s.ttsTemperature = kTemperature;
        s.ttsTopP = kTopP;
        s.ttsRepetitionPenalty = kRepetitionPenalty;
        s.ttsEosLogitBias = kEosLogitBias;
    });
}

// Compares exactly, relying on the defaults lying on the slider grids. A value off the grid but
// close to a default counts as changed.
bool TextToSpeechSettingsTab::qwen3ParametersAreDefault() const
{
    const UserSettings& s = m_appState.settings();
    return s.ttsTemperature == kTemperature && s.ttsTopP == kTopP && s.ttsRepetitionPenalty == kRepetitionPenalty && s.ttsEosLogitBias == kEosLogitBias;
}

// Covers the sliders of the speech section; the chosen voices are kept.
void TextToSpeechSettingsTab::resetSpeechParameters()
{
    m_appState.changeSettings([](UserSettings& s) {
        s.ttsRate = kRate;
        s.ttsPitch = kPitch;
        s.ttsVolume = kVolume;
        s.ttsParagraphPause = kParagraphPause;
    });
}

// Tests the same four fields that resetSpeechParameters() writes. A field added to one must be
// added to the other, or the reset button shows the wrong state.
bool TextToSpeechSettingsTab::speechParametersAreDefault() const
{
    const UserSettings& s = m_appState.settings();
    return s.ttsRate == kRate && s.ttsPitch == kPitch && s.ttsVolume == kVolume && s.ttsParagraphPause == kParagraphPause;
}
