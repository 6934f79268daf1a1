// What the transcription tab's model choice does at the next start: the dictation coordinator
// loads the chosen model's own file, fetched through the same model store and digest check as
// the default one, from a local stand-in for the model hub.
#include "SettingsFixture.h"
#include "app/AppCoordinator.h"
#include "dictation/ModelFileRecord.h"
#include "dictation/RecognitionModel.h"
#include "platform/session/DesktopSession.h"
#include "model/AppState.h"
#include "model/ModelInfo.h"
#include "model/TranscriptionHistoryManager.h"
#include "speech/TextToSpeechService.h"
#include "support/LocalHttpServer.h"

#include "WhisperModelSpec.h"
#include "WhisperModelWriter.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

class RecognitionModelChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<SettingsFixture>();
        m_server = std::make_unique<LocalHttpServer>();
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_server->baseUrl()));
    }

    void cleanup()
    {
        m_server.reset();
        qunsetenv("PARLANSCRIBE_HUB_URL");
        m_home.reset();
    }

    void tinyEntryIsThePublishedModel()
    {
        const ModelInfo tiny = ModelInfo::named(QStringLiteral("tiny"));
        QCOMPARE(tiny.filename, QStringLiteral("ggml-tiny.bin"));
        QCOMPARE(tiny.sizeBytes, Q_INT64_C(77691713));
        QCOMPARE(tiny.expectedSHA256, QStringLiteral("be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"));
        QCOMPARE(tiny.url.toString(), QString::fromStdString(m_server->url("/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin")));
        QCOMPARE(ModelInfo::named(QStringLiteral("medium")), ModelInfo::defaultModel());
    }

    // The chosen model's file is the one loaded; a choice changed while running waits for the
    // next start.
    void chosenModelLoadsFromItsOwnFile()
    {
        chooseAndRestart(QStringLiteral("tiny"));
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" hello"};
        std::string error;
        const QString tinyFile = QDir(m_home->dataDirectory()).filePath(QStringLiteral("ggml-tiny.bin"));
        QVERIFY2(writeWhisperModel(tinyFile.toStdString(), spec, error), error.c_str());
        // The scripted model stands in for the published one: it counts as checked.
        ModelFileRecord::remember(tinyFile, ModelInfo::tinyModel().expectedSHA256);
        TranscriptionHistoryManager history;
        TextToSpeechService speech;
        RecognitionModel recognitionModel;
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        AppCoordinator coordinator(*m_state, history, speech, recognitionModel, *session);
        m_state->updateSettings([](UserSettings& s) { s.modelName = QStringLiteral("large-v3-turbo"); });
        QCoro::waitFor(coordinator.loadModel());
        QVERIFY(m_state->isModelLoaded());
        QVERIFY(recognitionModel.path());
        QCOMPARE(QFileInfo(*recognitionModel.path()).fileName(), QStringLiteral("ggml-tiny.bin"));
        QCOMPARE(m_server->requestCount("/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin"), 0);
    }

    // A missing file is fetched from the choice's own address and must match its digest: a
    // download that does not is refused, leaves no file and says which model failed.
    void missingModelIsFetchedAndChecked_data()
    {
        QTest::addColumn<QString>("modelName");
        QTest::addColumn<QString>("file");
        QTest::newRow("tiny") << "tiny" << "ggml-tiny.bin";
        QTest::newRow("default") << "large-v3-turbo" << "ggml-large-v3-turbo.bin";
        QTest::newRow("unknown name") << "medium" << "ggml-large-v3-turbo.bin";
    }
    void missingModelIsFetchedAndChecked()
    {
        QFETCH(QString, modelName);
        QFETCH(QString, file);
        const std::string path = "/ggerganov/whisper.cpp/resolve/main/" + file.toStdString();
        m_server->setBody(path, std::string(4096, 'w'));
        chooseAndRestart(modelName);
        TranscriptionHistoryManager history;
        TextToSpeechService speech;
        RecognitionModel recognitionModel;
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        AppCoordinator coordinator(*m_state, history, speech, recognitionModel, *session);
        QCoro::waitFor(coordinator.loadModel());
        QCOMPARE(m_server->requestCount(path), 1);
        QVERIFY(!m_state->isModelLoaded());
        QVERIFY(m_state->lastError());
        QCOMPARE(m_state->lastError()->kind(), AppError::Kind::ModelUnavailable);
        const ModelManagerError refused{ModelManagerError::Kind::ChecksumMismatch, ModelInfo::named(modelName).name};
        QCOMPARE(m_state->lastError()->payload(), refused.errorDescription());
        QVERIFY(!QFileInfo::exists(QDir(m_home->dataDirectory()).filePath(file)));
    }

private:
    // Stores the choice as the settings window does, then starts afresh from the settings file.
    void chooseAndRestart(const QString& modelName)
    {
        {
            AppState running;
            running.updateSettings([&](UserSettings& s) { s.modelName = modelName; });
            QVERIFY(running.settings().save());
        }
        m_state = std::make_unique<AppState>();
        QCOMPARE(m_state->settings().modelName, modelName);
    }

    std::unique_ptr<SettingsFixture> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<AppState> m_state;
};

QTEST_MAIN(RecognitionModelChoiceTest)
#include "RecognitionModelChoiceTest.moc"
