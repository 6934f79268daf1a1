// The speech service: engine choice, neural speech generations that disown each other, playback
// through the test sound server, neural export and its cancellation, over a scripted model.
#include "ScriptedSpeechModel.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "platform/synth/EspeakSynthesizer.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechService.h"
#include "support/PrivateSoundServer.h"
#include "support/StallingShare.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <condition_variable>

namespace {

// A loader that waits until released, so a test can act while the model "loads".
struct GatedLoader {
    // Guards open, which the test thread changes while the loader may be waiting on it.
    std::mutex mutex;
    std::condition_variable changed;
    // Open from the start, so loading goes straight through unless a test closes the gate.
    bool open = true;
    // Kept here as well as in the engine, so a test can set its length before a generation and
    // read the recorded calls afterwards.
    std::shared_ptr<ScriptedSpeechModel> model = std::make_shared<ScriptedSpeechModel>();

    void release()
    {
        // Setting the flag under the lock closes the gap between the loader's look at it and its
        // going to sleep; otherwise the wake-up could be lost.
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

// For each test init builds a fresh service: a recording synthesiser for the system voice, the
// scripted model behind the gate for the neural voice, and a real PulseAudio output that plays to
// the private sound server. Generation, loading and playback go on while the event loop runs, so
// tests start something, wait for its state with the QTRY macros, then look at what the
// synthesiser or the model recorded.
class TextToSpeechServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Shared with the loader's lambda, so the gate lives on for a load that is still running when
    // the next test replaces this pointer.
    std::shared_ptr<GatedLoader> m_gate;
    // Owned by the system engine inside m_service, and so valid only as long as that service.
    RecordingSpeechSynthesizer* m_synth = nullptr;
    std::unique_ptr<TextToSpeechService> m_service;
    // Lives through the whole run and is shared by the tests, so a test that kills or stalls it
    // has to bring it back.
    std::unique_ptr<PrivateSoundServer> m_sound;

    UserSettings neural() const
    {
        UserSettings settings;
        settings.ttsEngine = TTSEngineType::Qwen3;
        return settings;
    }

    // The model's files, complete, in the cache the environment names.
    void putModelOnDisk()
    {
        // "models" must be the folder that init puts into QWEN3_CACHE_DIR, or the engine would
        // look elsewhere and find nothing.
        const QString base = m_home->filePath(QStringLiteral("models/qwen3-speech/"));
        const QString model = base + QStringLiteral("mlx-community_Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit/");
        const QString tokenizer = base + QStringLiteral("Qwen_Qwen3-TTS-Tokenizer-12Hz/");
        QDir().mkpath(model);
        QDir().mkpath(tokenizer);
        // The engine looks for the model and its tokenizer in two folders; these files together
        // make it report the model as complete.
        TestFiles::writeModelFiles(model, {"config.json", "model.safetensors", "vocab.json", "merges.txt", "tokenizer_config.json"});
        TestFiles::writeModelFiles(tokenizer, {"config.json", "model.safetensors"});
    }

    // The neural engine over the scripted model, loaded through the gate.
    std::unique_ptr<Qwen3TTSEngine> scriptedEngine() const
    {
        // Captures the gate itself and not this, so the loader does not depend on the test object.
        // It ignores the progress callback and the cancel flag, which means a closed gate holds it
        // until release.
        return std::make_unique<Qwen3TTSEngine>([gate = m_gate](const std::function<void(double)>&, const std::atomic<bool>&)
                                                    -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
            std::unique_lock lock(gate->mutex);
            // The condition is checked before sleeping, so an open gate lets the loader pass
            // without any notification.
            gate->changed.wait(lock, [&] { return gate->open; });
            return std::shared_ptr<Qwen3SpeechModel>(gate->model);
        });
    }

private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        // Made before the first playback connects to a server: a test kills it, never the shared one.
        m_sound = std::make_unique<PrivateSoundServer>();
        // A failure here ends the whole run, with the server's own log as the reason.
        QVERIFY2(m_sound->isRunning(), qPrintable(m_sound->log()));
    }

    void init()
    {
        // A new folder per test keeps the model files one test writes from making the model look
        // present in the next.
        m_home = std::make_unique<TempHome>();
        // Set before the service is built, so its engine finds this test's cache.
        qputenv("QWEN3_CACHE_DIR", m_home->filePath(QStringLiteral("models")).toUtf8());
        m_gate = std::make_shared<GatedLoader>();
        auto system = std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto synth = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            synth->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}};
            m_synth = synth.get();
            return synth;
        });
        m_service = std::make_unique<TextToSpeechService>(std::move(system), scriptedEngine(), std::make_unique<PulseAudioOutput>());
    }

    void cleanup()
    {
        // Must come first: a load still held at the gate could otherwise not finish while the
        // service is being taken down. cleanup also runs after a failed test, so the gate may well
        // be closed here. The service then goes before the folder it works in.
        m_gate->release();
        m_service.reset();
        m_home.reset();
        qunsetenv("QWEN3_CACHE_DIR");
    }

    void absentModelFallsBackToTheSystemVoice()
    {
        // The settings ask for the neural voice, but its files are not there, so the answer is no.
        QVERIFY(!QCoro::waitFor(m_service->useQwen3(neural())));
        m_service->speak(QStringLiteral("Spoken by the system voice."), QStringLiteral("en"), neural());
        // Once the model's files have been looked for, off this thread.
        QTRY_COMPARE_WITH_TIMEOUT(m_synth->queued.size(), 1, 10000);
        QVERIFY(m_service->currentEngineType() == TTSEngineType::System);
        QVERIFY(!m_service->isGenerating());
        // The look has taken place and found files missing, which is a different answer from
        // Unknown, the state before any look.
        QCOMPARE(m_service->qwen3Engine().modelOnDisk(), Qwen3TTSEngine::ModelOnDisk::Incomplete);
        putModelOnDisk();
        // The earlier Incomplete is not held on to: the files are looked for again. That they are
        // there is enough, as the model has not been loaded in this test.
        QVERIFY(QCoro::waitFor(m_service->useQwen3(neural())));
        // With the system engine chosen the answer is no, even though the files are complete.
        QVERIFY(!QCoro::waitFor(m_service->useQwen3(UserSettings())));
        QCOMPARE(m_service->qwen3Engine().modelOnDisk(), Qwen3TTSEngine::ModelOnDisk::Complete);
    }

    // The model cache on a share that stopped answering (every call stalls, look-ups included): a
    // click on Speak is answered at once (generating), the look is given up at its bound, the
    // system voice reads instead and the cache is named; the event loop ran throughout.
    void modelCacheThatDoesNotAnswerHoldsNoClick()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        const QString cache = m_home->filePath(QStringLiteral("models"));
        const QString backing = m_home->filePath(QStringLiteral("backing"));
        QVERIFY(QDir().mkpath(cache) && QDir().mkpath(backing));
        StallingShare share(cache, backing);
        QVERIFY(share.mounted());
        // Written before the stall, so the files are complete and a cache that answered would lead
        // to neural speech. The fallback below can then be due only to the silence.
        putModelOnDisk();
        QVERIFY(share.stall(StallingShare::Calls::All));
        // Declared after share, so it runs first on the way out, a failed check included, and the
        // share can answer again before it is taken down.
        const auto answer = qScopeGuard([&share] { share.answer(); });

        m_service->speak(QStringLiteral("Read once the look gives up."), QStringLiteral("en"), neural());
        // Checked without running the event loop in between: speak has returned with the look
        // still open, hence generating together with Unknown.
        QVERIFY(m_service->isGenerating());
        QCOMPARE(m_service->qwen3Engine().modelOnDisk(), Qwen3TTSEngine::ModelOnDisk::Unknown);
        // The wait allows far more time than the look should take to give up. The system voice
        // gets the text once, not once per attempt.
        QTRY_COMPARE_WITH_TIMEOUT(m_synth->queued.size(), 1, 60000);
        QVERIFY(m_service->currentEngineType() == TTSEngineType::System);
        QVERIFY(!m_service->isGenerating());
        QCOMPARE(m_service->qwen3Engine().modelOnDisk(), Qwen3TTSEngine::ModelOnDisk::NotAnswering);
        const QString error = m_service->qwen3Engine().error().value_or(QString());
        QVERIFY2(error.contains(QDir::toNativeSeparators(cache + QStringLiteral("/qwen3-speech"))), qPrintable(error));
    }

    void neuralSpeechPlaysThenEnds()
    {
        // The model files are not on disk in this test; a model that is already loaded is enough
        // for speak to choose the neural voice.
        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        m_service->speak(QStringLiteral("Neural speech."), QStringLiteral("en"), neural());
        QVERIFY(m_service->currentEngineType() == TTSEngineType::Qwen3);
        QVERIFY(m_synth->stops >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isQwen3Playing(), 5000);
        // Generating ends where playing begins, so a window never shows both.
        QVERIFY(!m_service->isGenerating());
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isQwen3Playing(), 10000);
    }

    // Neural speech with no sound server to play to ends and says so; once the server is back, the
    // next speech plays to its end.
    void neuralSpeechTheOutputRefusesEndsAndIsTold()
    {
        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        QSignalSpy failed(m_service.get(), &TextToSpeechService::outputFailed);
        QSignalSpy playing(m_service.get(), &TextToSpeechService::isQwen3PlayingChanged);
        // Killed after loading but before speaking, so generation works and playback is what
        // fails.
        QVERIFY(m_sound->kill());
        m_service->speak(QStringLiteral("Neural speech."), QStringLiteral("en"), neural());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
        QVERIFY(!m_service->isQwen3Playing());

        QVERIFY2(m_sound->startAgain(), qPrintable(m_sound->log()));
        // Forgets what the failed speech emitted, so the count below covers the second speech
        // alone.
        playing.clear();
        m_service->speak(QStringLiteral("Neural speech."), QStringLiteral("en"), neural());
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 2, 60000);  // began, and ended by itself
        QVERIFY(!m_service->isQwen3Playing());
        // Still the one failure from before: the second speech added none.
        QCOMPARE(failed.size(), 1);
    }

    // A server that stops answering mid-speech (its stream open and partly taken) ends the speech
    // of either voice once it has taken nothing for the bound, and says so; a stop meanwhile ends
    // it at once, and is no failure. Once the server answers again, what was given up is closed
    // and speech plays.
    void speechTheServerStopsTakingEndsAndIsTold_data()
    {
        // Two switches give four rows: which voice speaks, and whether the speech is stopped by
        // hand or left until the output gives up.
        QTest::addColumn<bool>("neuralVoice");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("system voice, waited out") << false << false;
        QTest::newRow("system voice, stopped") << false << true;
        QTest::newRow("neural voice, waited out") << true << false;
        QTest::newRow("neural voice, stopped") << true << true;
    }
    void speechTheServerStopsTakingEndsAndIsTold()
    {
        QFETCH(bool, neuralVoice);
        QFETCH(bool, stopped);
        // The system voice is libespeak-ng's here: both voices play through an output of their own.
        PulseAudioOutput* output = nullptr;
        // Unlike in init, a real synthesiser is used, because the recording one sends no sound and
        // would have nothing to stall. output is set to its speaker, so the test can watch what
        // the server takes.
        auto system = std::make_unique<SystemTTSEngine>([&output](SpeechSynthesizer::Callbacks callbacks) -> std::unique_ptr<SpeechSynthesizer> {
            auto speaker = std::make_unique<PulseAudioOutput>();
            output = speaker.get();
            return std::make_unique<EspeakSynthesizer>(std::move(speaker), std::move(callbacks));
        });
        auto player = std::make_unique<PulseAudioOutput>();
        // For the neural rows the output to watch is the service's own player, not the
        // synthesiser's speaker.
        if (neuralVoice) output = player.get();
        TextToSpeechService service(std::move(system), scriptedEngine(), std::move(player));
        QVERIFY(QCoro::waitFor(service.qwen3Engine().loadModel()));
        // Together with the repeated text below this makes either speech long enough to have sound
        // left to send when the server stalls.
        m_gate->model->seconds = 30;
        const QString text = QStringLiteral("This sentence is read aloud for a good while, one word after the other. ").repeated(8);
        const UserSettings settings = neuralVoice ? neural() : UserSettings();
        QSignalSpy failed(&service, &TextToSpeechService::outputFailed);
        const Log::Capture log;
        // Protects the tests that follow: a check that fails during the stall returns from here
        // with the shared server still stopped.
        auto resume = qScopeGuard([this] { m_sound->resume(); });

        service.speak(text, QStringLiteral("en"), settings);
        // Waits until the server has taken some samples, so the stall hits an open stream and not
        // one about to connect.
        QTRY_VERIFY_WITH_TIMEOUT(output->deliveredSamples() > 0, 60000);
        QVERIFY(m_sound->stall());
        if (stopped) {
            service.stopAll();
            QVERIFY(!service.isPlaying());
            // Waits longer than the output's own limit, so a failure wrongly reported after the
            // stop would have come in by now.
            QTest::qWait(PulseAudioOutput::kAnswerWaitMs + 1000);  // past the bound
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
            QVERIFY(!service.isPlaying());
            QVERIFY(log.contains(QStringLiteral("The sound server took nothing of the output for 5 s")));
        }
        QCOMPARE(failed.size(), stopped ? 0 : 1);

        // From here on resume is called openly and its result checked, so the guard is no longer
        // needed.
        resume.dismiss();
        QVERIFY(m_sound->resume());
        // A stream given up during the stall could not be closed while the server was silent. It
        // must be gone once the server answers, or it would add to the count after the last
        // speech.
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->playbackStreams(), 0, 60000);
        service.speak(text, QStringLiteral("en"), settings);
        QTRY_VERIFY_WITH_TIMEOUT(output->deliveredSamples() > 0, 60000);
        service.stopAll();
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->playbackStreams(), 0, 60000);
        // Stopping the second speech is no failure either, so the count is what it was before.
        QCOMPARE(failed.size(), stopped ? 0 : 1);
    }

    void stopDuringLoadingChangesNothingAfterwards()
    {
        // With the files in place speak starts to load the model; without them it would fall back
        // to the system voice and never reach the gate.
        putModelOnDisk();
        m_gate->open = false;
        m_service->speak(QStringLiteral("Never generated."), QStringLiteral("en"), neural());
        // Shows that the loader is now waiting at the gate, so the stop below falls within the
        // load.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->qwen3Engine().isDownloading(), 10000);
        m_service->stop();
        m_gate->release();
        // The stop does not abandon the load: the model is ready afterwards, but the text that
        // asked for it is dropped.
        QTRY_VERIFY(m_service->qwen3Engine().isModelLoaded());
        // Gives a generation that was wrongly started time to show up in the model's calls.
        QTest::qWait(200);
        QVERIFY(m_gate->model->callsSoFar().empty());
        QVERIFY(!m_service->isGenerating());
        QVERIFY(!m_service->isQwen3Playing());
    }

    void newerSpeechDisownsTheOlder()
    {
        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        // Makes the first generation last well beyond the 50 ms below, so the second request meets
        // it while it runs.
        m_gate->model->steps = 40;
        m_service->speak(QStringLiteral("First request."), QStringLiteral("en"), neural());
        QTRY_VERIFY(m_service->isGenerating());
        // Lets the first request reach the model. Were it replaced sooner, the model might record
        // one call instead of two.
        QTest::qWait(50);
        m_service->speak(QStringLiteral("Second request."), QStringLiteral("en"), neural());
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isQwen3Playing(), 5000);
        const auto calls = m_gate->model->callsSoFar();
        QCOMPARE(calls.size(), std::size_t(2));
        // The older generation is told to cancel inside the model, not merely ignored once it is
        // done.
        QVERIFY(calls[0].cancelled);
        QCOMPARE(calls[1].text, std::string("Second request."));
        QVERIFY(!calls[1].cancelled);
        m_service->stop();
        QVERIFY(!m_service->isQwen3Playing());
    }

    void neuralExportWritesAACAndHonoursCancel()
    {
        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        const QString destination = m_home->filePath(QStringLiteral("neural.m4a"));
        // The export has to replace a file that already exists, and its content also shows whether
        // a cancelled export touched it.
        QVERIFY(TestFiles::write(destination, "earlier file"));
        const auto done = QCoro::waitFor(m_service->exportQwen3ToFile(QStringLiteral("Exported."), QStringLiteral("en"), neural(), destination));
        // The error is read only when there is one; on success there is no error object to ask.
        QVERIFY2(done, done ? "" : qPrintable(done.error().description));
        QVERIFY(!m_service->isQwen3Exporting());
        QProcess ffprobe;
        // Prints the codec name of each stream, one per line, so the plain "aac" below also means
        // that the file holds a single stream.
        ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", destination});
        QVERIFY2(ffprobe.waitForFinished(60000), qPrintable(ffprobe.errorString()));
        QCOMPARE(ffprobe.readAllStandardOutput().trimmed(), QByteArray("aac"));

        // Cancelled while generating, or by a stop: cancelled, and the file stays as it was.
        m_gate->model->steps = 60;
        const QByteArray before = TestFiles::read(destination);
        // The first round cancels through cancelExport, the second through stop; both must end the
        // same way.
        for (int way = 0; way < 2; ++way) {
            auto exporting = m_service->exportQwen3ToFile(QStringLiteral("Cancelled export."), QStringLiteral("en"), neural(), destination);
            // Cancelling only once generation runs makes sure that work in progress is broken off,
            // not a request that had not begun.
            QTRY_VERIFY(m_service->isGenerating());
            if (way == 0) m_service->cancelExport();
            else m_service->stop();
            const auto result = QCoro::waitFor(std::move(exporting));
            QVERIFY(!result);
            QVERIFY(result.error().isCancelled());
            QVERIFY(!m_service->isQwen3Exporting());
            // Compared byte for byte: neither a partial new file nor a deleted old one would pass.
            QCOMPARE(TestFiles::read(destination), before);
        }
    }

    // A speech started during a neural export takes the engine over: the export ends cancelled, the
    // speech is shown as generating until it plays, and cancelling the export afterwards spares it.
    void speechThatReplacesAnExportRunsOn()
    {
        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        // Long enough for the speech to arrive while the export is still generating.
        m_gate->model->steps = 100;
        auto exporting = m_service->exportQwen3ToFile(QStringLiteral("Exported."), QStringLiteral("en"), neural(),
                                                      m_home->filePath(QStringLiteral("replaced.m4a")));
        QTRY_VERIFY(m_service->isGenerating());
        m_service->speak(QStringLiteral("Spoken instead."), QStringLiteral("en"), neural());
        const auto exported = QCoro::waitFor(std::move(exporting));
        QVERIFY(!exported);
        QVERIFY(exported.error().isCancelled());
        // The ending export must not clear the service's state while the engine works for the
        // speech. The two are compared with each other, and not with true, so the check does not
        // depend on how far the speech has come.
        QCOMPARE(m_service->isGenerating(), m_service->qwen3Engine().isGenerating());
        // There is no export left to cancel, and the call must not reach the speech that took its
        // place.
        m_service->cancelExport();
        QCOMPARE(m_service->isGenerating(), m_service->qwen3Engine().isGenerating());
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isQwen3Playing(), 5000);
        const auto calls = m_gate->model->callsSoFar();
        // The last recorded call is the speech; the export's own call comes before it.
        QCOMPARE(calls.back().text, std::string("Spoken instead."));
        QVERIFY(!calls.back().cancelled);
        m_service->stop();
    }

    // Windows ask the service alone whether anything is heard, and stop both engines through it.
    void oneFaceForBothEngines()
    {
        QSignalSpy playing(m_service.get(), &TextToSpeechService::isPlayingChanged);
        QSignalSpy paused(m_service.get(), &TextToSpeechService::isPausedChanged);
        m_service->speak(QStringLiteral("Spoken by the system voice."), QStringLiteral("en"), UserSettings());
        QVERIFY(m_service->isPlaying());
        QCOMPARE(m_service->spokenText(), QStringLiteral("Spoken by the system voice."));
        // One signal for the start. The counts in this test run on, so a signal without a change
        // of state would show in a later one.
        QCOMPARE(playing.count(), 1);
        m_service->pause();
        QVERIFY(m_service->isPaused());
        QCOMPARE(paused.count(), 1);
        m_service->resume();
        QVERIFY(!m_service->isPaused());
        m_service->stopAll();
        QVERIFY(!m_service->isPlaying());
        QCOMPARE(playing.count(), 2);

        QVERIFY(QCoro::waitFor(m_service->qwen3Engine().loadModel()));
        m_service->speak(QStringLiteral("Neural speech."), QStringLiteral("en"), neural());
        // Needs a wait, unlike the system voice above: the neural voice counts as playing only
        // when its generated sound starts.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isPlaying(), 5000);
        m_service->pause();  // the neural voice has no pause
        QVERIFY(!m_service->isPaused());
        m_service->stopAll();
        QVERIFY(!m_service->isPlaying());
        // Two from the system voice and two from the neural one.
        QCOMPARE(playing.count(), 4);  // on and off, however the playback ended

        QSignalSpy exporting(m_service.get(), &TextToSpeechService::isExportingChanged);
        m_gate->model->steps = 60;
        auto exported = m_service->exportToFile(QStringLiteral("Cancelled export."), QStringLiteral("en"), neural(),
                                                m_home->filePath(QStringLiteral("face.m4a")));
        // True as soon as the call returns, before the event loop has run, so a window can block a
        // second export at once.
        QVERIFY(m_service->isExporting());
        m_service->cancelExport();
        // The state drops with the cancel itself; the export's result is collected afterwards,
        // which also makes sure that the task is over before the test ends.
        QVERIFY(!m_service->isExporting());
        QVERIFY(!QCoro::waitFor(std::move(exported)));
        QCOMPARE(exporting.count(), 2);
    }

    void wavDataAndStatusText()
    {
        const QByteArray empty = TextToSpeechService::makeWAVData({}, 24000);
        // Without samples the result is the bare header. The size at offset 4 leaves out the first
        // 8 bytes, hence 44 - 8 = 36, and the data size at offset 40 is 0.
        QCOMPARE(empty.size(), 44);
        QCOMPARE(qFromLittleEndian<quint32>(empty.constData() + 4), 36u);
        QCOMPARE(qFromLittleEndian<quint32>(empty.constData() + 40), 0u);
        const float samples[] = {1.5f, -2.0f, 0.5f};
        const QByteArray wav = TextToSpeechService::makeWAVData(samples, 24000);
        // Samples are held within -1 to 1 and scaled by 32767: 1.5 gives 32767, -2 gives -32767
        // and not -32768, and 0.5 gives 16383.5, cut to 16383. They follow the header at 44, 46
        // and 48.
        QCOMPARE(qFromLittleEndian<qint16>(wav.constData() + 44), qint16(32767));
        QCOMPARE(qFromLittleEndian<qint16>(wav.constData() + 46), qint16(-32767));
        QCOMPARE(qFromLittleEndian<qint16>(wav.constData() + 48), qint16(16383));
        // With nothing being generated the text is the general one.
        QCOMPARE(m_service->generationStatusText(), L10n::text("tts.generating"));
    }
};

QTEST_GUILESS_MAIN(TextToSpeechServiceTest)
#include "TextToSpeechServiceTest.moc"
