/*
 * Sets up a fresh data folder in which the guide can fetch, check and load a small generated model
 * from a local hub. The constructor derives the model's address, digest and size from the bytes
 * the hub serves, so a completed download matches its description. A test may then place a file
 * under the model's name, and afterwards build the coordinator, which takes over the model store
 * and borrows the other services from the fixture.
 */
#include "OnboardingFixture.h"

#include "dictation/ModelFileRecord.h"
#include "platform/crypto/Sha256.h"
#include "support/SavedSettings.h"
#include "support/TestFiles.h"

#include "WhisperModelWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

QByteArray OnboardingFixture::scriptedModel()
{
    // Generated once per process and shared by later fixtures; the bytes are read before the
    // temporary folder is removed on return.
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("model.bin"));
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" hello", " world"};
        std::string error;
        if (!writeWhisperModel(path.toStdString(), spec, error)) qFatal("model: %s", error.c_str());
        return TestFiles::read(path);
    }();
    return bytes;
}

OnboardingFixture::OnboardingFixture(QByteArray bytes) : modelBytes(std::move(bytes))
{
    QDir().mkpath(home.dataDirectory());
    hub.setBody(kModelPath, modelBytes.toStdString());
    modelInfo.name = QStringLiteral("onboarding-test");
    modelInfo.filename = QStringLiteral("ggml-onboarding-test.bin");
    modelInfo.url = QUrl(QString::fromStdString(hub.url(kModelPath)));
    modelInfo.expectedSHA256 = QString::fromStdString(Sha256::ofData(modelBytes.toStdString()));
    modelInfo.sizeBytes = modelBytes.size();
    appState = std::make_unique<AppState>();
    appState->updateSettings([](UserSettings& s) {
        s.language = TranscriptionLanguage::English;
        s.insertionMode = InsertionMode::CopyOnly;
        s.enableFinalRetranscription = false;
    });
    history = std::make_unique<TranscriptionHistoryManager>();
    speech = std::make_unique<TextToSpeechService>();
    models = std::make_unique<ModelManager>();
}

AppCoordinator& OnboardingFixture::makeAppCoordinator()
{
    AppCoordinator::Managers managers;
    // Leaves `models` null, so the store is reachable only through the coordinator from here on.
    managers.modelManager = std::move(models);
    appCoordinator = std::make_unique<AppCoordinator>(*appState, *history, *speech, recognitionModel, *session,
                                                      std::move(managers));
    appCoordinator->setModelInfo(modelInfo);
    return *appCoordinator;
}

QString OnboardingFixture::modelFile() const
{
    return QDir(home.dataDirectory()).filePath(modelInfo.filename);
}

UserSettings OnboardingFixture::storedSettings() const
{
    savedSettingsFile(*appState);
    // A second AppState loads from storage, so values held only in `appState`'s memory don't show
    // up.
    return AppState().settings();
}

void OnboardingFixture::putModelFile(FileOnDisk file, bool checked) const
{
    QByteArray bytes;
    switch (file) {
    // Returns before the write, so no file exists and `checked` has no effect; Empty goes on to
    // write zero bytes.
    case FileOnDisk::None: return;
    case FileOnDisk::Model: bytes = modelBytes; break;
    case FileOnDisk::DamagedModel: {
        constexpr qsizetype kStretch = 256 * 1024;
        bytes = modelBytes;
        // Capped at half so the stretch stays inside the file and the size is unchanged: 400 KiB
        // gives 200 KiB overwritten from offset 100 KiB.
        const qsizetype length = std::min(kStretch, bytes.size() / 2);
        bytes.replace(bytes.size() / 4, length, QByteArray(length, '\x5a'));
        break;
    }
    case FileOnDisk::Half: bytes = modelBytes.left(modelBytes.size() / 2); break;
    case FileOnDisk::Empty: break;
    }
    if (!TestFiles::write(modelFile(), bytes)) qFatal("cannot write %s", qPrintable(modelFile()));
    if (checked) ModelFileRecord::remember(modelFile(), QString::fromStdString(Sha256::ofData(bytes.toStdString())));
}
