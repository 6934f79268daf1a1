#pragma once

#include "RecordingSpeech.h"
#include "WhisperModelWriter.h"
#include "dictation/WhisperEngine.h"
#include "filetranscription/FileTranscriptionCoordinator.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// Everything the file-transcription window stands on, real: the coordinator with its media
// reader, a scripted whisper.cpp model on disk (it says "hello world" in two timed segments,
// whatever the audio), the history, the summariser and the language-model store (empty), and the
// speech service over a recording synthesiser. The engine is handed out once `modelReady` is set
// and the application state says the model is loaded, as the application does.
struct WindowFixture {
    QTemporaryDir dir;
    AppState appState;
    TranscriptionHistoryManager history;
    LlamaServerManager serverManager;
    LLMModelManager modelManager;
    LLMDownloadHandlers downloads{appState, modelManager, serverManager};
    SummarizationService summarizer{serverManager, modelManager};
    RecordingSpeech speech;
    bool modelReady = false;
    std::shared_ptr<WhisperEngine> engine;
    std::unique_ptr<FileTranscriptionCoordinator> coordinator;

    WindowFixture()
    {
        coordinator = std::make_unique<FileTranscriptionCoordinator>(
            appState, [this] { return modelReady ? loadEngine() : nullptr; }, history, summarizer, *speech.service, downloads);
    }

    // Gives the coordinator its engine, as the application does once the model is loaded.
    void provideEngine()
    {
        modelReady = true;
        appState.setModelLoaded(true);
    }

    std::shared_ptr<WhisperEngine> loadEngine()
    {
        if (engine) return engine;
        const QString path = dir.filePath(QStringLiteral("ggml-scripted.bin"));
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" hello", " world"};
        spec.wordsPerSegment = 1;
        std::string error;
        if (!writeWhisperModel(path.toStdString(), spec, error)) qFatal("model: %s", error.c_str());
        auto loaded = WhisperEngine::load(path, 2);
        if (!loaded) qFatal("engine did not load");
        engine = *loaded;
        return engine;
    }

    // Media made here with the tools a desktop has: espeak-ng for speech, sox for tones, the
    // ffmpeg command for compressed formats. Returns the file's path; empty when the tool failed.
    QString speechFile(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        return run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text}) ? path : QString();
    }
    QString toneFile(const QString& name, double seconds)
    {
        const QString path = dir.filePath(name);
        const QString wav = path + QStringLiteral(".tmp.wav");
        if (!run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                         QStringLiteral("1"), wav, QStringLiteral("synth"), QString::number(seconds),
                                         QStringLiteral("sine"), QStringLiteral("440")}))
            return {};
        const bool made = run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                         QStringLiteral("-i"), wav, path});
        QFile::remove(wav);
        return made ? path : QString();
    }
    QString textFile(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(content);
        return file.fileName();
    }

    static bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};
