// Renders the text-to-speech window and the speech settings tab in each state, light and dark,
// to PNG files for review:
//   parlanscribe-speech-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder; the system voice is a recording synthesiser, so states
// can be shown without sound.
#include "ScriptedSpeechModel.h"
#include "model/AppState.h"
#include "platform/audio/QtAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/EspeakSynthesizer.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechSettingsTab.h"
#include "speech/TextToSpeechView.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// main fills this in before the first renderAll, since save builds its paths from it. A relative
// folder is resolved against the working directory.
QString g_output;
// Empty for the first pass and "-dark" for the second, so tts-empty.png and tts-empty-dark.png lie
// side by side instead of the second pass overwriting the first.
QString g_suffix;

void save(QWidget& widget, const QString& name)
{
    // Runs the event loop before the grab, so that pending layout, painting and queued signals
    // reach the widget. A grab right after a state change could still show the state before it.
    QTest::qWait(150);
    const QString path = QDir(g_output).filePath(name + g_suffix + QStringLiteral(".png"));
    // A failed write is reported on stderr and the run goes on with the next picture; the exit
    // code does not change.
    if (!widget.grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    // These two must come after the general entries: setColor without a group fills the active,
    // inactive and disabled groups alike, and would overwrite the disabled greys.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    return p;
}

const QString kText = QStringLiteral("The weather service expects light rain tomorrow morning.\n\nTake an umbrella if you walk to the station.");

// Runs once per palette over the same AppState. The blocks build on each other: the first leaves
// the neural model loaded and the system engine chosen, the second exports with that choice, the
// third unloads the model to show its absence. Each window lives in its own block, so it is gone
// before the next one opens and before speech is destroyed.
void renderAll(AppState& appState)
{
    // Not owned: the factory below sets it, and the engine that receives the synthesiser keeps it
    // alive. It is used here to play the synthesiser's part and report words.
    RecordingSpeechSynthesizer* synth = nullptr;
    auto system = std::make_unique<SystemTTSEngine>([&synth](SpeechSynthesizer::Callbacks callbacks) {
        auto recording = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
        recording->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}, SpeechVoice{"gmw/en", "English (Great Britain)", "en-gb"},
                                SpeechVoice{"zle/ru", "Russian", "ru"}, SpeechVoice{"my/voice", "Alex", "en-us", 2, true}};
        synth = recording.get();
        return recording;
    });
    auto model = std::make_shared<ScriptedSpeechModel>();
    model->speakers = {"aiden", "serena", "uncle_fu"};
    // Many steps stretch the scripted generation, so it is still running when the tts-generating
    // picture is taken.
    model->steps = 400;
    // The loader reports one progress value and hands out the same scripted model on each call,
    // which lets the settings block load again after an unload.
    auto neural = std::make_unique<Qwen3TTSEngine>([model](const std::function<void(double)>& progress) -> Result<std::shared_ptr<Qwen3SpeechModel>, std::string> {
        progress(0.456);
        return std::shared_ptr<Qwen3SpeechModel>(model);
    });
    TextToSpeechService speech(std::move(system), std::move(neural), std::make_unique<QtAudioOutput>());

    // Starts both passes from the default settings, whatever an earlier pass or the stored
    // settings held.
    appState.updateSettings([](UserSettings& s) { s = UserSettings(); });
    {
        TextToSpeechView view(appState, speech);
        view.resize(560, 400);
        view.show();
        save(view, QStringLiteral("tts-empty"));
        view.findChild<QPlainTextEdit*>(QStringLiteral("ttsEditor"))->setPlainText(kText);
        save(view, QStringLiteral("tts-text"));
        speech.speak(kText, QStringLiteral("en"), appState.settings());
        // The word is looked up in the queued utterance and not in kText, because a text of
        // several paragraphs may be queued as SSML or in parts, with other offsets. 8 is the
        // length of "umbrella".
        synth->willSpeak(synth->queued[0].id, static_cast<int>(synth->queued[0].utterance.text.indexOf(QStringLiteral("umbrella"))), 8);
        QTest::qWait(50);
        save(view, QStringLiteral("tts-speaking"));
        speech.systemEngine().pause();
        save(view, QStringLiteral("tts-paused"));
        // Ends the paused system speech, so the neural pictures below do not start with it still
        // held.
        speech.systemEngine().stop();

        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        (void)QCoro::waitFor(speech.qwen3Engine().loadModel());
        speech.speak(kText + QStringLiteral(" ") + kText, QStringLiteral("en"), appState.settings());
        // Long enough for the generation to begin and show in the window, short enough for it not
        // to be over.
        QTest::qWait(300);
        save(view, QStringLiteral("tts-generating"));
        speech.systemEngine().stop();
        // Cancels the neural generation as well; the short wait after it lets the cancellation
        // reach the window before the idle neural state is drawn.
        speech.stop();
        QTest::qWait(100);
        save(view, QStringLiteral("tts-neural"));
        // The export window below reads the same settings, so it opens with the system engine.
        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::System; });
    }
    {
        // The export alert, over the window.
        TextToSpeechView view(appState, speech, [](QWidget*, const QString&, std::function<void(std::optional<QString>)> done) {
            // Answers the request for a file name at once, without a dialog. The folder does not
            // exist, so the export cannot write its file and the alert comes up.
            done(QStringLiteral("/nonexistent-folder/tts-audio-001.m4a"));
        });
        view.resize(560, 400);
        view.show();
        view.findChild<QPlainTextEdit*>(QStringLiteral("ttsEditor"))->setPlainText(QStringLiteral("Short text to export."));
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("ttsExport")), Qt::LeftButton);
        // The alert appears some time after the click, once the export has failed. The event loop
        // has to run meanwhile, and the pointer can be fetched only when the alert exists.
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QMessageBox*>(QStringLiteral("ttsExportError")), 15000);
        QMessageBox* alert = view.findChild<QMessageBox*>(QStringLiteral("ttsExportError"));
        save(*alert, QStringLiteral("tts-export-error"));
    }
    {
        // The first block loaded the model. Without this the qwen3-absent picture would show it as
        // loaded.
        speech.qwen3Engine().unloadModel();
        TextToSpeechSettingsTab tab(appState, speech);
        tab.resize(560, 760);
        tab.show();
        save(tab, QStringLiteral("settings-tts-system"));
        // Moves a rate, a pause and a voice choice away from what the previous picture showed, so
        // the two pictures can be compared.
        appState.updateSettings([](UserSettings& s) {
            s.ttsRate = 0.7f;
            s.ttsParagraphPause = 0.0f;
            s.ttsVoiceRU = QStringLiteral("zle/ru");
        });
        save(tab, QStringLiteral("settings-tts-system-changed"));
        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        save(tab, QStringLiteral("settings-tts-qwen3-absent"));
        (void)QCoro::waitFor(speech.qwen3Engine().loadModel());
        save(tab, QStringLiteral("settings-tts-qwen3-loaded"));
        appState.updateSettings([](UserSettings& s) { s = UserSettings(); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the folder is removed after AppState and the
    // application are gone. The variables below must be set before AppState is made, so that its
    // data lands here and not in the user's own folders.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("QWEN3_CACHE_DIR", home.filePath(QStringLiteral("models")).toUtf8());
    // Comes before the argument check because QApplication takes Qt's own options out of argc and
    // argv; what remains is the folder and the language.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [LANGUAGE]\n", argv[0]);
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    // A second argument such as "ru" picks the language of the window texts; without one they are
    // English, whatever the system's language.
    L10n::install(argc > 2 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale(QLocale::English));
    // Fusion draws from the application palette, which is what makes darkPalette take effect and
    // keeps the pictures alike between desktops.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    AppState appState;
    const QPalette light = QApplication::palette();
    renderAll(appState);
    QApplication::setPalette(darkPalette());
    // Must change together with the palette, before the second pass, or the dark pictures would
    // replace the light ones.
    g_suffix = QStringLiteral("-dark");
    renderAll(appState);
    QApplication::setPalette(light);
    return 0;
}
