#pragma once

#include "dictation/ScriptedEngine.h"
#include "filetranscription/FileTranscriptionCoordinator.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechService.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"
#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

// Everything a coordinator is built with, real: the application state and history on a temporary
// home, the summariser over a server manager and model store (`serverExecutable` is the
// llama-server to run), a speech service whose system voice only records what it is asked to say,
// and a recognition engine on a scripted whisper model saying "hello" (0 to 1 s) and "world" (1 to
// 2 s) in every window. With `withEngine` false the engine source gives none; `mediaLimits` bound
// its media reader.
struct CoordinatorRig {
    explicit CoordinatorRig(bool withEngine = true, QString serverExecutable = {}, MediaLimits mediaLimits = {})
        : models(home.filePath(QStringLiteral("llm-models"))),
          server(serverConfig(serverExecutable)),
          downloads(appState, models, server),
          speech(makeSystemEngine(), std::make_unique<Qwen3TTSEngine>(), std::make_unique<PulseAudioOutput>())
    {
        QDir().mkpath(models.modelsDirectory());
        if (withEngine)
            engine = scriptedEngine(modelDir, {" hello", " world"}, [](WhisperModelSpec& spec) { spec.wordsPerSegment = 1; });
        coordinator = std::make_unique<FileTranscriptionCoordinator>(
            appState, [this] { return engine; }, history, summarizer, speech, downloads, nullptr, mediaLimits);
    }
    ~CoordinatorRig()
    {
        coordinator.reset();
        server.shutdown();
    }

    // A file in the home made by a command (sox, ffmpeg, espeak-ng); empty when it failed.
    QString make(const QString& name, const QString& program, QStringList arguments)
    {
        const QString path = home.filePath(name);
        arguments.replaceInStrings(QStringLiteral("{out}"), path);
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0 || !QFileInfo::exists(path)) {
            qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
            return {};
        }
        return path;
    }
    // `seconds` of a steady tone as a 16 kHz mono WAV file.
    QString tone(const QString& name, double seconds)
    {
        return make(name, QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("{out}"), QStringLiteral("synth"), QString::number(seconds),
                     QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.3")});
    }

    void add(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
        QCoro::waitFor(coordinator->addFiles(urls));
    }
    // Starts a run and waits until it has ended.
    bool runToEnd(int timeoutMs = 120000)
    {
        QSignalSpy finished(coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        coordinator->startTranscription();
        // The run may end before a wait for a new signal would begin.
        return QTest::qWaitFor([&] { return finished.count() > 0; }, timeoutMs);
    }
    const TranscriptionFile& at(qsizetype index) const { return coordinator->files().at(index); }

    QTemporaryDir modelDir;
    TempHome home;
    AppState appState;
    TranscriptionHistoryManager history;
    LLMModelManager models;
    LlamaServerManager server;
    LLMDownloadHandlers downloads;
    SummarizationService summarizer{server, models};
    RecordingSpeechSynthesizer* synth = nullptr;
    TextToSpeechService speech;
    std::shared_ptr<WhisperEngine> engine;
    std::unique_ptr<FileTranscriptionCoordinator> coordinator;

private:
    static LlamaServerManager::Config serverConfig(const QString& executable)
    {
        LlamaServerManager::Config config;
        config.executable = executable.isEmpty() ? QStringLiteral("/nonexistent/llama-server") : executable;
        config.healthInterval = std::chrono::milliseconds(100);
        return config;
    }
    std::unique_ptr<SystemTTSEngine> makeSystemEngine()
    {
        return std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto recording = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            recording->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"},
                                    SpeechVoice{"zle/ru", "Russian", "ru"}};
            synth = recording.get();
            return recording;
        });
    }
};
