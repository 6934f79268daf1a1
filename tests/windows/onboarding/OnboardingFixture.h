#pragma once

#include "app/AppCoordinator.h"
#include "dictation/ModelManager.h"
#include "dictation/PermissionManager.h"
#include "dictation/RecognitionModel.h"
#include "platform/session/DesktopSession.h"
#include "model/AppState.h"
#include "model/ModelInfo.h"
#include "model/TranscriptionHistoryManager.h"
#include "speech/TextToSpeechService.h"
#include "support/LocalHttpServer.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What the first-run guide works with, on a fresh data folder: the application state and its
// settings file, the history, the real model store, a local model hub on 127.0.0.1 serving
// `modelBytes` as the recognition model, and, when asked for, the real dictation coordinator (with
// its permission manager) bound to that model.
struct OnboardingFixture {
    static constexpr const char* kModelPath = "/models/ggml-onboarding-test.bin";

    // The scripted "hello world" whisper model, as generated for tests.
    static QByteArray scriptedModel();

    TempHome home;
    LocalHttpServer hub;
    ScopedEnv hubAddress{"PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(hub.baseUrl())};  // never the real hub
    QByteArray modelBytes;
    ModelInfo modelInfo;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<TranscriptionHistoryManager> history;
    std::unique_ptr<TextToSpeechService> speech;
    std::unique_ptr<DesktopSession> session = createDesktopSession();
    RecognitionModel recognitionModel;  // outlives the coordinator that loads it
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<AppCoordinator> appCoordinator;

    // Serves `bytes` (the scripted model by default) with its digest as the model's.
    explicit OnboardingFixture(QByteArray bytes = scriptedModel());

    // The dictation coordinator, loading `modelInfo` with the model store `models`; the guide
    // drives it.
    AppCoordinator& makeAppCoordinator();

    QString modelFile() const;
    // What the data folder may hold under the model's name before the guide opens: a file kept
    // from an earlier install, copied by hand, or cut short.
    enum class FileOnDisk {
        None,
        Model,         // the model's bytes
        DamagedModel,  // the model's size, 256 KiB of it overwritten
        Half,          // its first half
        Empty,
    };
    // Puts that file in place; `checked`: with the record a check of it left (its own digest,
    // which is the model's only for the model's bytes).
    void putModelFile(FileOnDisk file, bool checked) const;
    int downloads() const { return hub.requestCount(kModelPath); }
    // The settings as the next start would read them.
    // The settings file's record once the saves begun have ended.
    UserSettings storedSettings() const;
};
