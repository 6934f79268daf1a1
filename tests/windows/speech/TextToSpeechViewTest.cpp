// The text-to-speech window and the speech settings tab, driven by object names, over a recording
// system synthesiser (and real exports through the espeak-ng command and the FFmpeg libraries).
#include "speech/ScriptedSpeechModel.h"
#include "model/AppState.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "windows/speech/TextToSpeechSettingsTab.h"
#include "speech/Qwen3ModelAdapter.h"
#include "windows/speech/SpeechWindows.h"
#include "windows/speech/TextToSpeechView.h"
#include "support/DesktopLanguage.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"
#include "support/SavedSettings.h"
#include "support/TestFiles.h"
#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>

// Builds the speech window and the speech settings tab over a fresh fixture, moves their widgets
// by object name, and checks labels, visibility, stored settings and what reached the recording
// synthesiser. The fixture in init() runs before every test and every data row, and cleanup() runs
// after it. Window and tab take the same AppState and service by reference, so a change made in
// one can be read in the other. The tests play the part of the synthesiser through m_synth, and of
// the neural model through m_model. Results that arrive through the event loop are polled with the
// QTRY macros instead of being checked at once.
class TextToSpeechViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<TextToSpeechService> m_speech;
    // Not owned: the service's system engine owns the synthesiser. It points at the one made last
    // by makeService() and dangles once that service is gone, so use it only while the service
    // lives.
    RecordingSpeechSynthesizer* m_synth = nullptr;
    // Shared with the loader built in init(), so a test can still change the model after the
    // engine has loaded it.
    std::shared_ptr<ScriptedSpeechModel> m_model;

    // Searches the whole widget tree for both name and type. The default QWidget is enough for
    // clicks and visibility checks; name the concrete type where a text, value or count is read.
    template <typename T = QWidget>
    static T* child(QWidget& root, const char* name)
    {
        T* found = root.findChild<T*>(QString::fromLatin1(name));
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // pointer. A missing widget, or one of another type under that name, ends the whole run
        // here instead of leading to a null dereference.
        if (!found) qFatal("no widget named %s", name);
        return found;
    }

    // Raw bytes, so a test can look for an exact key and value, or for the absence of a key,
    // independently of the settings object in memory.
    QByteArray settingsFile() const { return savedSettingsFile(*m_appState); }

private slots:
    // Runs once, before the first init(). Literal expectations such as "12 words" and "1.5x" rely
    // on English being installed.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // The service over a recording synthesiser, its neural engine loading with `loader`.
    std::unique_ptr<TextToSpeechService> makeService(Qwen3ModelLoader loader)
    {
        auto system = std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto synth = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            // Two English voices, one Russian and one German. The voice lists put a default entry
            // first, so the tests expect 3 entries for English and 2 for Russian, with index 1 as
            // the first real voice.
            synth->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}, SpeechVoice{"gmw/en", "English (Great Britain)", "en-gb"},
                                SpeechVoice{"zle/ru", "Russian", "ru"}, SpeechVoice{"gmw/de", "German", "de"}};
            // Taken before the return hands ownership to the engine; afterwards this pointer is
            // the test's only way to the synthesiser.
            m_synth = synth.get();
            return synth;
        });
        return std::make_unique<TextToSpeechService>(std::move(system), std::make_unique<Qwen3TTSEngine>(std::move(loader)),
                                                     std::make_unique<PulseAudioOutput>());
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        // The model cache lies inside the temporary home and starts out empty, so each test begins
        // with the model absent, whatever the machine has stored.
        qputenv("QWEN3_CACHE_DIR", m_home->filePath(QStringLiteral("models")).toUtf8());
        m_appState = std::make_unique<AppState>();
        m_model = std::make_shared<ScriptedSpeechModel>();
        // The speaker list puts a default entry first, so "aiden" is at index 1 and "serena" at
        // index 2.
        m_model->speakers = {"aiden", "serena"};
        // A local copy lets the loader hold the model by value, without capturing the test object.
        auto model = m_model;
        // Ignores the progress and cancel arguments and succeeds at once with the same model, so
        // loading needs neither files nor network.
        m_speech = makeService([model](const std::function<void(double)>&, const std::atomic<bool>&) -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
            return std::shared_ptr<Qwen3SpeechModel>(model);
        });
    }

    void cleanup()
    {
        // Reverse order of init(): the service goes first, while the home that holds its cache
        // folder still exists.
        m_speech.reset();
        m_appState.reset();
        m_home.reset();
        qunsetenv("QWEN3_CACHE_DIR");
        // Only the download test sets this. It is cleared here because a failed QVERIFY leaves the
        // test early, while cleanup() still runs, so the address cannot leak into the next test.
        qunsetenv("PARLANSCRIBE_HUB_URL");
    }

    void languageSteersVoicesAndTheirSetting()
    {
        TextToSpeechView view(*m_appState, *m_speech);
        auto* editor = child<QPlainTextEdit>(view, "ttsEditor");
        auto* voice = child<QComboBox>(view, "ttsVoice");
        editor->setPlainText(QStringLiteral("Too short"));  // 9 characters: no language
        QVERIFY(!view.detectedLanguage());
        // Without a detected language the list falls back to the English voices.
        QCOMPARE(voice->count(), 3);  // default + two English voices
        editor->setPlainText(QStringLiteral("Сегодня прекрасная погода, и мы идём гулять в парк."));
        QCOMPARE(view.detectedLanguage(), std::optional<QString>(QStringLiteral("ru")));
        QCOMPARE(voice->count(), 2);
        voice->setCurrentIndex(1);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so the
        // test emits it itself.
        emit voice->activated(1);
        QCOMPARE(m_appState->settings().ttsVoiceRU, QStringLiteral("zle/ru"));
        QVERIFY(settingsFile().contains("\"ttsVoiceRU\":\"zle/ru\""));
        editor->setPlainText(QStringLiteral("Heute ist das Wetter wunderbar und wir gehen lange im Park spazieren."));
        QCOMPARE(view.detectedLanguage(), std::optional<QString>(QStringLiteral("de")));
        emit voice->activated(1);
        // There are two voice settings here: the Russian voice went to ttsVoiceRU, while the
        // German one lands in ttsVoiceEN.
        QCOMPARE(m_appState->settings().ttsVoiceEN, QStringLiteral("gmw/de"));

        auto* speed = child<QSlider>(view, "ttsSpeed");
        speed->setValue(15);
        // The slider counts tenths of the shown speed, and the stored rate is half of that speed:
        // 15 is shown as 1.5x and stored as 0.75, so a stored 0.5 is normal speed.
        QCOMPARE(m_appState->settings().ttsRate, 0.75f);
        QCOMPARE(child<QLabel>(view, "ttsSpeedValue")->text(), QStringLiteral("1.5x"));
        QCOMPARE(child<QLabel>(view, "ttsCounts")->text().contains(QLatin1String("12 words")), true);
    }

    void playShowsTheSpokenWordAndStops()
    {
        TextToSpeechView view(*m_appState, *m_speech);
        // isVisible() is false for any child of a window that has not been shown, so the checks
        // below need this.
        view.show();
        auto* editor = child<QPlainTextEdit>(view, "ttsEditor");
        QVERIFY(!child<QPushButton>(view, "ttsPlay")->isEnabled());
        QVERIFY(!child<QPushButton>(view, "ttsClear")->isEnabled());
        editor->setPlainText(QStringLiteral("  Read this aloud.\n\nThen this.  "));
        QTest::mouseClick(child(view, "ttsPlay"), Qt::LeftButton);
        // The blank line between the paragraphs does not split the text: both go out as one
        // utterance.
        QCOMPARE(m_synth->queued.size(), 1);
        QVERIFY(child(view, "ttsStop")->isVisible());
        QVERIFY(child(view, "ttsPause")->isVisible());
        QVERIFY(!child(view, "ttsExport")->isEnabled());
        QVERIFY(child(view, "ttsSpokenText")->isVisible());
        const auto& utterance = m_synth->queued[0];
        // Plays the synthesiser's word callback for "Then". The range is looked up in the queued
        // text itself, so the test does not depend on how that text was prepared.
        m_synth->willSpeak(utterance.id, static_cast<int>(utterance.utterance.text.indexOf(QStringLiteral("Then"))), 4);
        QTRY_VERIFY(m_speech->systemEngine().highlightRange().has_value());
        QTextCursor cursor(child<QTextBrowser>(view, "ttsSpokenText")->document());
        // QTextCursor::charFormat() describes the character before the cursor, so the position
        // must be just after the "T": 16 characters, 2 line breaks and the "T" make 19. The two
        // leading spaces of the input are not counted, so this also checks that the shown text is
        // trimmed.
        cursor.setPosition(static_cast<int>(QStringLiteral("Read this aloud.\n\nT").size()));
        // The tolerance allows for rounding, since QColor keeps alpha as an integer.
        QVERIFY(std::abs(cursor.charFormat().background().color().alphaF() - 0.3f) < 0.01f);
        QCOMPARE(cursor.charFormat().background().color().rgb() & 0xffffff, QColor(Qt::yellow).rgb() & 0xffffff);

        QTest::mouseClick(child(view, "ttsPause"), Qt::LeftButton);
        QVERIFY(child(view, "ttsResume")->isVisible());
        QTest::mouseClick(child(view, "ttsResume"), Qt::LeftButton);
        QVERIFY(child(view, "ttsPause")->isVisible());
        // Clear is pressed while speech is running, so it has to stop the engine and bring Play
        // back as well as empty the editor.
        QTest::mouseClick(child(view, "ttsClear"), Qt::LeftButton);
        QVERIFY(editor->toPlainText().isEmpty());
        QVERIFY(!m_speech->systemEngine().isSpeaking());
        QVERIFY(child(view, "ttsPlay")->isVisible());

        QApplication::clipboard()->setText(QStringLiteral("From the clipboard"));
        QTest::mouseClick(child(view, "ttsPaste"), Qt::LeftButton);
        QCOMPARE(editor->toPlainText(), QStringLiteral("From the clipboard"));
    }

    void neuralChoiceShowsTheBadgeAndProgress()
    {
        // Set before the window is built, so the window opens with the neural engine already
        // chosen.
        m_appState->updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        TextToSpeechView view(*m_appState, *m_speech);
        view.show();
        QVERIFY(!child(view, "ttsVoice")->isVisible());
        // The model is absent: once the cache has been looked at (off the main thread), the window
        // says so and offers it, and the system voice speaks meanwhile, not under the neural
        // voice's name.
        QTRY_VERIFY_WITH_TIMEOUT(child(view, "ttsQwen3NotDownloaded")->isVisible(), 10000);
        QVERIFY(!child(view, "ttsQwen3Badge")->isVisible());
        QVERIFY(child(view, "ttsQwen3Download")->isVisible());
        child<QPlainTextEdit>(view, "ttsEditor")->setPlainText(QStringLiteral("Falls back to the system voice."));
        QTest::mouseClick(child(view, "ttsPlay"), Qt::LeftButton);
        // Polled because the utterance need not be queued by the time the click returns. Its
        // arrival at the recording synthesiser proves that the system voice took over.
        QTRY_COMPARE_WITH_TIMEOUT(m_synth->queued.size(), 1, 10000);
        QVERIFY(m_speech->currentEngineType() == TTSEngineType::System);
        QTest::mouseClick(child(view, "ttsStop"), Qt::LeftButton);

        // Runs the event loop until the load has finished. The window stays open throughout, so
        // the next checks show that it follows the engine's state without being rebuilt.
        QVERIFY(QCoro::waitFor(m_speech->qwen3Engine().loadModel()));
        QVERIFY(child(view, "ttsQwen3Badge")->isVisible());
        QVERIFY(!child(view, "ttsQwen3NotDownloaded")->isVisible());
        // The engine holds this same object, so the change reaches the generation started below.
        m_model->steps = 40;
        QTest::mouseClick(child(view, "ttsPlay"), Qt::LeftButton);
        QVERIFY(m_speech->currentEngineType() == TTSEngineType::Qwen3);
        QTRY_VERIFY(child(view, "ttsGenerating")->isVisible());
        QVERIFY(child(view, "ttsCancel")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_speech->isQwen3Playing(), 5000);
        QVERIFY(child(view, "ttsStop")->isVisible());
        // Neural playback can be stopped but offers no Pause, unlike the system voice.
        QVERIFY(!child(view, "ttsPause")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_speech->isQwen3Playing(), 10000);
    }

    // The download the window offers runs with Cancel in the window and in the settings tab;
    // Cancel stops it promptly, with nothing of the file under way left, so the model does not
    // count as downloaded, and no error to show.
    void absentNeuralVoiceDownloadsAndCancels()
    {
        // Declared before the service and the windows, so it is destroyed after them and outlives
        // any request they make.
        LocalHttpServer hub;
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(hub.baseUrl()));
        const std::string files = std::string("/") + Qwen3TTSEngine::kModelRepository + "/resolve/main/";
        // Served at once, so one file is complete before the slow one starts; the check that
        // finished files survive a cancel needs this.
        hub.setBody(files + "config.json", "{}");
        LocalHttpServer::Response slow;  // about 40 s to send in full
        // Leading spaces are valid JSON, so the body is large yet still parses.
        slow.body = std::string(1 << 20, ' ') + "{}";
        // 1,048,578 bytes make 257 pieces of up to 4096 bytes; at 150 ms each that is about 38.5
        // s, far longer than the cancel is given to take effect.
        slow.pieceSize = 4096;
        slow.delayPerPiece = std::chrono::milliseconds(150);
        hub.setResponse(files + "vocab.json", slow);
        const QString folder = m_home->filePath(QStringLiteral("models/qwen3-speech/mlx-community_Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit/"));
        m_appState->updateSettings([](UserSettings& s) { s.ttsEngine = TTSEngineType::Qwen3; });
        // A second service with the real loader, since the scripted one never downloads. From here
        // m_synth points at this service's synthesiser, not at the fixture's.
        const auto speech = makeService(qwen3ModelLoader());
        TextToSpeechView view(*m_appState, *speech);
        // Window and tab share one service, so a download started in the window must also show its
        // Cancel button in the tab.
        TextToSpeechSettingsTab tab(*m_appState, *speech);
        view.show();
        tab.show();

        QTRY_VERIFY_WITH_TIMEOUT(child(view, "ttsQwen3Download")->isVisible(), 10000);
        QTest::mouseClick(child(view, "ttsQwen3Download"), Qt::LeftButton);
        QTRY_VERIFY(child(view, "ttsQwen3CancelDownload")->isVisible());
        QVERIFY(child(tab, "ttsQwen3CancelDownload")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("vocab.json.part")), 20'000);
        // The part file comes before the request: on a busy machine a cancel right after it can
        // beat the request to the server.
        QTRY_COMPARE_WITH_TIMEOUT(hub.requestCount(files + "vocab.json"), 1, 20'000);
        QTest::mouseClick(child(view, "ttsQwen3CancelDownload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!speech->qwen3Engine().isDownloading(), 10'000);
        QVERIFY(!QFile::exists(folder + QStringLiteral("vocab.json.part")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("vocab.json")));
        QVERIFY(QFile::exists(folder + QStringLiteral("config.json")));  // kept for the next download
        // Still one request: the cancelled download was not retried.
        QCOMPARE(hub.requestCount(files + "vocab.json"), 1);
        QVERIFY(!Qwen3TTSEngine::isModelDownloaded());
        QVERIFY(!speech->qwen3Engine().error());
        QVERIFY(child(view, "ttsQwen3NotDownloaded")->isVisible());
        QVERIFY(!child(view, "ttsQwen3Error")->isVisible());
        QVERIFY(child(tab, "ttsQwen3Fetch")->isVisible());
    }

    void windowOpensAt500By450()
    {
        WindowRegistry registry;
        // Opens the window through the registry instead of constructing the view, so the size
        // checked is the one users get.
        registerSpeechWindows(registry, *m_appState, *m_speech);
        QWidget* window = registry.openAndBringToFront(QStringLiteral("textToSpeech"));
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(500, 450));
    }

    void exportNamesCountAndFailuresAlert()
    {
        std::optional<QString> answer;
        QStringList suggestions;
        TextToSpeechView view(*m_appState, *m_speech, [&](QWidget*, const QString& name, std::function<void(std::optional<QString>)> done) {
            suggestions << name;
            done(answer);
        });
        view.show();
        child<QPlainTextEdit>(view, "ttsEditor")->setPlainText(QStringLiteral("A short text to export."));
        QTest::mouseClick(child(view, "ttsExport"), Qt::LeftButton);  // the panel is cancelled
        answer = m_home->filePath(QStringLiteral("speech.m4a"));
        QTest::mouseClick(child(view, "ttsExport"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(child(view, "ttsExportDone")->isVisible(), 20000);
        // The finished state is shown as a disabled button that later gives way to Export, so the
        // test waits for Export before clicking again.
        QVERIFY(!child(view, "ttsExportDone")->isEnabled());
        QVERIFY(QFile::exists(*answer));
        QTRY_VERIFY_WITH_TIMEOUT(child(view, "ttsExport")->isVisible(), 5000);
        // The parent folder does not exist, so the file cannot be created and the export has to
        // fail.
        answer = QStringLiteral("/nonexistent-folder/out.m4a");
        QTest::mouseClick(child(view, "ttsExport"), Qt::LeftButton);
        // Uses findChild() directly because child() would abort the run while the alert has not
        // yet appeared.
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QMessageBox*>(QStringLiteral("ttsExportError")), 20000);
        auto* alert = view.findChild<QMessageBox*>(QStringLiteral("ttsExportError"));
        QVERIFY(!alert->informativeText().isEmpty());
        QTest::mouseClick(child(view, "ttsExport"), Qt::LeftButton);
        // The number moves on only after a success: the cancel leaves 001 for the second click,
        // the export that worked raises it to 002, and the failed one leaves 002 for the last
        // click.
        QCOMPARE(suggestions, (QStringList{"tts-audio-001.m4a", "tts-audio-001.m4a", "tts-audio-002.m4a", "tts-audio-002.m4a"}));
    }

    void settingsTabShowsTheChosenEngine()
    {
        TextToSpeechSettingsTab tab(*m_appState, *m_speech);
        tab.show();
        QVERIFY(child(tab, "ttsVoiceSection")->isVisible());
        QVERIFY(child(tab, "ttsParamsSection")->isVisible());
        QVERIFY(!child(tab, "ttsQwen3ModelSection")->isVisible());
        QCOMPARE(child<QComboBox>(tab, "ttsVoiceEN")->count(), 3);

        // Sliders save on every step; the reset is enabled only away from the defaults.
        QVERIFY(!child(tab, "ttsSpeechReset")->isEnabled());
        child<QSlider>(tab, "ttsVolume")->setValue(7);
        QCOMPARE(child<QLabel>(tab, "ttsVolumeValue")->text(), QStringLiteral("70%"));
        // A match on the beginning of the number, so further digits after 0.7 in the written value
        // also pass.
        QVERIFY(settingsFile().contains("\"ttsVolume\":0.7"));
        child<QSlider>(tab, "ttsParagraphPause")->setValue(0);
        // A pause of zero is shown as a word, not as a number of seconds.
        QCOMPARE(child<QLabel>(tab, "ttsParagraphPauseValue")->text(), L10n::text("settings.tts.paragraphPause.none"));
        child<QSlider>(tab, "ttsRate")->setValue(20);
        QCOMPARE(child<QLabel>(tab, "ttsRateValue")->text(), QStringLiteral("2.0x"));
        QVERIFY(child(tab, "ttsSpeechReset")->isEnabled());
        QTest::mouseClick(child(tab, "ttsSpeechReset"), Qt::LeftButton);
        QVERIFY(tab.speechParametersAreDefault());
        QVERIFY(!child(tab, "ttsSpeechReset")->isEnabled());
        // Rate is in tenths, so 10 is the default 1.0x.
        QCOMPARE(child<QSlider>(tab, "ttsRate")->value(), 10);

        // Preview speaks the English sample, or the Russian one when only a Russian voice is set.
        QTest::mouseClick(child(tab, "ttsPreview"), Qt::LeftButton);
        // No voice is set yet, which selects the English sample. last() is needed because the list
        // keeps earlier previews.
        QCOMPARE(m_synth->queued.last().utterance.text, L10n::text("settings.tts.previewTextEN"));
        QTest::mouseClick(child(tab, "ttsPreview"), Qt::LeftButton);  // stops
        QVERIFY(!m_speech->systemEngine().isSpeaking());
        m_appState->updateSettings([](UserSettings& s) { s.ttsVoiceRU = QStringLiteral("zle/ru"); });
        QTest::mouseClick(child(tab, "ttsPreview"), Qt::LeftButton);
        QCOMPARE(m_synth->queued.last().utterance.text, L10n::text("settings.tts.previewTextRU"));
        m_speech->systemEngine().stop();

        // The neural engine: model sections, then sampling once loaded; the default speaker stores none.
        QTest::mouseClick(child(tab, "ttsEngine_qwen3"), Qt::LeftButton);
        QVERIFY(m_appState->settings().ttsEngine == TTSEngineType::Qwen3);
        QVERIFY(settingsFile().contains("\"ttsEngine\":\"qwen3\""));
        QVERIFY(child(tab, "ttsQwen3ModelSection")->isVisible());
        // The sampling controls stay hidden until a model is loaded, even though the engine is
        // already chosen.
        QVERIFY(!child(tab, "ttsQwen3ParamsSection")->isVisible());
        QVERIFY(!child(tab, "ttsVoiceSection")->isVisible());
        QTest::mouseClick(child(tab, "ttsQwen3Fetch"), Qt::LeftButton);
        QTRY_VERIFY(m_speech->qwen3Engine().isModelLoaded());
        QVERIFY(child(tab, "ttsQwen3ParamsSection")->isVisible());
        auto* speaker = child<QComboBox>(tab, "ttsSpeaker");
        // Index 2 is the default entry, then "aiden", then "serena". The name is capitalised for
        // display only; the lower-case form is what gets stored.
        QCOMPARE(speaker->itemText(2), QStringLiteral("Serena"));
        emit speaker->activated(2);
        QCOMPARE(m_appState->settings().ttsSpeaker, std::optional<QString>(QStringLiteral("serena")));
        emit speaker->activated(0);
        QVERIFY(!m_appState->settings().ttsSpeaker);
        // Choosing the default removes the key from the file altogether, so no empty value is left
        // behind.
        QVERIFY(!settingsFile().contains("ttsSpeaker"));
        QVERIFY(!child(tab, "ttsQwen3Reset")->isEnabled());
        child<QSlider>(tab, "ttsEosLogitBias")->setValue(9);
        // This slider moves in halves: 9 stands for 4.5.
        QCOMPARE(child<QLabel>(tab, "ttsEosLogitBiasValue")->text(), QStringLiteral("4.5"));
        QTest::mouseClick(child(tab, "ttsQwen3Reset"), Qt::LeftButton);
        QVERIFY(tab.qwen3ParametersAreDefault());
        QTest::mouseClick(child(tab, "ttsQwen3Unload"), Qt::LeftButton);
        QVERIFY(!child(tab, "ttsQwen3ParamsSection")->isVisible());
        QVERIFY(child(tab, "ttsQwen3Fetch")->isVisible());
    }

    // The values beside the sliders, in the tab and the window, are written as the desktop's
    // language writes numbers and units.
    void valuesFollowTheDesktopLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shown");  // rate, pitch, volume, pause, temperature, the window's speed
        // A no-break space, which keeps the number and its unit on one line. An ordinary space
        // would look the same in a failure message but not compare equal.
        const QString space(QChar(0x00a0));
        QTest::newRow("en") << "en" << QStringList{"1.5x", "1.5", "70%", "1.5s", "0.35", "1.5x"};
        // Russian differs in more than the comma: it uses the multiplication sign instead of the
        // letter x, and a Cyrillic letter for seconds.
        QTest::newRow("ru") << "ru"
                            << QStringList{QStringLiteral("1,5×"), "1,5", "70" + space + "%", "1,5" + space + QStringLiteral("с"), "0,35",
                                           QStringLiteral("1,5×")};
        QTest::newRow("es") << "es" << QStringList{"1,5x", "1,5", "70" + space + "%", "1,5" + space + "s", "0,35", "1,5x"};
    }
    void valuesFollowTheDesktopLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, shown);
        // Must come before the tab and the window, so that both are built under the row's
        // language, and it stays in force until they are destroyed.
        const DesktopLanguage desktop(language);
        TextToSpeechSettingsTab tab(*m_appState, *m_speech);
        TextToSpeechView view(*m_appState, *m_speech);
        child<QSlider>(tab, "ttsRate")->setValue(15);
        child<QSlider>(tab, "ttsPitch")->setValue(15);
        child<QSlider>(tab, "ttsVolume")->setValue(7);
        child<QSlider>(tab, "ttsParagraphPause")->setValue(15);
        // Steps of 0.05, so 7 gives 0.35; rate, pitch, volume and pause are in tenths. The neural
        // controls are hidden here, but setting a slider from code works all the same.
        child<QSlider>(tab, "ttsTemperature")->setValue(7);
        // The last value comes from the window, whose own slider was never touched: it follows the
        // rate set in the tab through the shared settings.
        const QStringList values{child<QLabel>(tab, "ttsRateValue")->text(), child<QLabel>(tab, "ttsPitchValue")->text(),
                                 child<QLabel>(tab, "ttsVolumeValue")->text(), child<QLabel>(tab, "ttsParagraphPauseValue")->text(),
                                 child<QLabel>(tab, "ttsTemperatureValue")->text(), child<QLabel>(view, "ttsSpeedValue")->text()};
        QCOMPARE(values, shown);
    }

    // The personal-voice section offers access only where the synthesiser has personal voices.
    void personalVoicesFollowTheSynthesiser_data()
    {
        // Carried as an int, so the enum need not be registered with Qt's meta-type system.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("section");
        QTest::addColumn<bool>("allow");
        QTest::newRow("unsupported") << static_cast<int>(PersonalVoiceAuthorization::Unsupported) << false << false;
        // The only state that offers the button, since permission can still be asked for. Once
        // denied or granted the section stays but the button goes.
        QTest::newRow("notDetermined") << static_cast<int>(PersonalVoiceAuthorization::NotDetermined) << true << true;
        QTest::newRow("denied") << static_cast<int>(PersonalVoiceAuthorization::Denied) << true << false;
        QTest::newRow("authorized") << static_cast<int>(PersonalVoiceAuthorization::Authorized) << true << false;
    }

    void personalVoicesFollowTheSynthesiser()
    {
        QFETCH(int, status);
        QFETCH(bool, section);
        QFETCH(bool, allow);
        // Set before the tab is built, so the tab finds this state from the start.
        m_synth->authorization = static_cast<PersonalVoiceAuthorization>(status);
        TextToSpeechSettingsTab tab(*m_appState, *m_speech);
        tab.show();
        QCOMPARE(child(tab, "ttsPersonalVoiceSection")->isVisible(), section);
        QCOMPARE(child(tab, "ttsPersonalVoiceAuthorize")->isVisible(), allow);
    }
};

// Creates the QApplication that widgets need and runs the slots. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TextToSpeechViewTest)
#include "TextToSpeechViewTest.moc"
