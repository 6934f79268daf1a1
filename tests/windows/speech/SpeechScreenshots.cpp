// Renders the text-to-speech window and the speech settings tab in each state, light and dark,
// to PNG files for review:
//   parlanscribe-speech-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder; the system voice is a recording synthesiser, so states
// can be shown without sound.
#include "speech/ScriptedSpeechModel.h"
#include "model/AppState.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/EspeakSynthesizer.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "windows/speech/TextToSpeechSettingsTab.h"
#include "windows/speech/TextToSpeechView.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <optional>
#include <cstdio>
#include <thread>

namespace {

// Puts the speech window and settings tab through their states in a fixed sequence and saves a
// picture of each. One speech service serves the whole run, with a recording synthesiser behind
// the system engine and a scripted model behind the neural one, so the states can be reached on
// demand. Settings, loaded model and switches carry over from one picture to the next, which makes
// the order of the steps part of the script. main() hands the sequence to Screenshots::run().
const QString kText = QStringLiteral("The weather service expects light rain tomorrow morning.\n\nTake an umbrella if you walk to the station.");

// Builds the speech service with its scripted parts, then works through three blocks: the window,
// its export alert and the settings tab. Each block destroys its widget at the end, while the
// service and the settings live on into the next.
void renderAll(AppState& appState)
{
    // Filled in by the factory below. The engine owns the synthesiser, so the pointer is good only
    // after the factory has run and while the speech service lives.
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
    model->steps = 400;
    // While `hold` is raised a load stays at 45.6 % until it is cancelled.
    auto hold = std::make_shared<std::atomic<bool>>(false);
    // While `failure` holds one, a load fails with it.
    auto failure = std::make_shared<std::optional<Qwen3LoadError>>();
    // Stands in for the real loader. A set failure ends the load before any progress is reported.
    // Otherwise it reports 45.6 % and returns the model, at once or, while held, after a cancel.
    // The switches are shared pointers because the load may still be reading them while the code
    // here goes on. Only hold is changed during a load, hence the atomic; failure changes only
    // between loads.
    auto neural = std::make_unique<Qwen3TTSEngine>([model, hold, failure](const std::function<void(double)>& progress, const std::atomic<bool>& cancel) -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
        if (*failure) return unexpected(**failure);
        progress(0.456);
        while (*hold && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::shared_ptr<Qwen3SpeechModel>(model);
    });
    TextToSpeechService speech(std::move(system), std::move(neural), std::make_unique<PulseAudioOutput>());
    // Shows `widget` during a load held in progress, cancels that load and then loads the model.
    const auto saveWhileLoading = [&](QWidget& widget, const QString& name) {
        *hold = true;
        auto loading = speech.qwen3Engine().loadModel();
        // Lets the event loop run, so the reported progress reaches the widget before the picture
        // is taken.
        QTest::qWait(100);
        Screenshots::save(widget, name);
        // The cancel ends the waiting loop although hold is still raised. The first load is then
        // awaited, and only after that is hold lowered, so the second load runs straight through
        // and leaves the model loaded.
        speech.qwen3Engine().cancelLoad();
        (void)QCoro::waitFor(std::move(loading));
        *hold = false;
        (void)QCoro::waitFor(speech.qwen3Engine().loadModel());
    };

    // Starts from default settings, so the pictures do not depend on values the state came up
    // with.
    appState.updateSettings([](UserSettings& s) { s = UserSettings(); });
    {
        TextToSpeechView view(appState, speech);
        view.resize(500, 450);
        view.show();
        Screenshots::save(view, QStringLiteral("tts-empty"));
        view.findChild<QPlainTextEdit*>(QStringLiteral("ttsEditor"))->setPlainText(kText);
        Screenshots::save(view, QStringLiteral("tts-text"));
        // Called on the service and not through a button, so the view has to pick up the speaking
        // state by itself.
        speech.speak(kText, QStringLiteral("en"), appState.settings());
        // No voice is running that could report its position, so the spoken word is announced by
        // hand; 8 is the length of "umbrella".
        synth->willSpeak(synth->queued[0].id, static_cast<int>(synth->queued[0].utterance.text.indexOf(QStringLiteral("umbrella"))), 8);
        QTest::qWait(50);
        Screenshots::save(view, QStringLiteral("tts-speaking"));
        speech.systemEngine().pause();
        Screenshots::save(view, QStringLiteral("tts-paused"));
        speech.systemEngine().stop();

        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        // No load has been started yet, so this is the only window picture with the neural engine
        // chosen and no model in memory.
        Screenshots::save(view, QStringLiteral("tts-neural-absent"));
        saveWhileLoading(view, QStringLiteral("tts-neural-downloading"));
        // The text is doubled to give the generation more to work on while the picture is taken.
        speech.speak(kText + QStringLiteral(" ") + kText, QStringLiteral("en"), appState.settings());
        QTest::qWait(300);
        Screenshots::save(view, QStringLiteral("tts-generating"));
        speech.systemEngine().stop();
        speech.stop();
        QTest::qWait(100);
        Screenshots::save(view, QStringLiteral("tts-neural"));
        // The export block that follows uses the system engine, so the choice is put back.
        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::System; });
    }
    {
        // The export alert, over the window.
        TextToSpeechView view(appState, speech, [](QWidget*, const QString&, std::function<void(std::optional<QString>)> done) {
            // Answers at once in place of a file dialog. The folder does not exist, so the export
            // cannot write there and the alert comes up.
            done(QStringLiteral("/nonexistent-folder/tts-audio-001.m4a"));
        });
        view.resize(500, 450);
        view.show();
        view.findChild<QPlainTextEdit*>(QStringLiteral("ttsEditor"))->setPlainText(QStringLiteral("Short text to export."));
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("ttsExport")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QMessageBox*>(QStringLiteral("ttsExportError")), 15000);
        // Fetched again because the wait above only tests that the alert exists and hands nothing
        // back.
        QMessageBox* alert = view.findChild<QMessageBox*>(QStringLiteral("ttsExportError"));
        Screenshots::save(*alert, QStringLiteral("tts-export-error"));
    }
    {
        // The window block left the model loaded. It has to go, or the tab could not be shown
        // later with the model absent.
        speech.qwen3Engine().unloadModel();
        TextToSpeechSettingsTab tab(appState, speech);
        tab.resize(560, 760);
        tab.show();
        Screenshots::save(tab, QStringLiteral("settings-tts-system"));
        // Changes the settings while the tab is open, so the next picture shows that its controls
        // follow the state.
        appState.updateSettings([](UserSettings& s) {
            s.ttsRate = 0.7f;
            s.ttsParagraphPause = 0.0f;
            s.ttsVoiceRU = QStringLiteral("zle/ru");
        });
        Screenshots::save(tab, QStringLiteral("settings-tts-system-changed"));
        appState.updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        Screenshots::save(tab, QStringLiteral("settings-tts-qwen3-absent"));
        // A download over a connection nobody trusts.
        *failure = Qwen3LoadError{Qwen3LoadError::Kind::Download, "Failed to download: config.json (SSL certificate problem)",
                                  "/home/user/.cache/qwen3-speech",
                                  DownloadError{DownloadError::Kind::Certificate, 0, "SSL certificate problem", 0, -1, "huggingface.co"}};
        (void)QCoro::waitFor(speech.qwen3Engine().loadModel());
        // The load has already ended with the error set above, so no extra wait is needed for the
        // failure to be known.
        Screenshots::save(tab, QStringLiteral("settings-tts-qwen3-download-failed"));
        // A plain file where the model cache's folder should be.
        *failure = Qwen3LoadError{Qwen3LoadError::Kind::CacheFolder, "Cannot use the model cache folder",
                                  "/home/user/.cache/qwen3-speech/mlx-community_Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit"};
        (*failure)->systemError = ENOTDIR;
        (void)QCoro::waitFor(speech.qwen3Engine().loadModel());
        Screenshots::save(tab, QStringLiteral("settings-tts-qwen3-cache-unusable"));
        // Must be cleared before the next step, since a set failure would end the load before it
        // could be held in progress.
        failure->reset();
        saveWhileLoading(tab, QStringLiteral("settings-tts-qwen3-downloading"));
        // Relies on saveWhileLoading(), which finishes with the model loaded.
        Screenshots::save(tab, QStringLiteral("settings-tts-qwen3-loaded"));
        appState.updateSettings([](UserSettings& s) { s = UserSettings(); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return Screenshots::run(argc, argv, [] {
        // Created inside the callback, so it comes into being only when Screenshots::run() calls
        // it and not before.
        AppState appState;
        renderAll(appState);
    });
}
