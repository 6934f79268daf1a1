// Translation of results on the local language model, and summaries per file: the twenty
// target languages, the request (temperature 0, the translation alone), the real llama-server
// on a tiny generated model for the wiring, a stand-in server that never answers chats for the
// failures, no model on disk and its download from a local hub, and cancellation that never
// reaches another file.
#include "CoordinatorRig.h"
#include "support/StallingShare.h"

#include "filetranscription/TranslationLanguageOption.h"
#include "filetranscription/TranslationService.h"
#include "base/L10n.h"
#include "model/LLMModelInfo.h"
#include "support/LocalHttpServer.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace {

const QString kModelId = QStringLiteral("qwen3-4b-q4km");

// Puts the tiny model where the store looks for the settings' default model.
bool installTinyModel(CoordinatorRig& rig)
{
    return QFile::copy(QStringLiteral(TINY_STEADY_MODEL),
                       QDir(rig.models.modelsDirectory()).filePath(QStringLiteral("Qwen3-4B-Q4_K_M.gguf")));
}

void setTarget(CoordinatorRig& rig, const QString& code);

// A rig on `server` with the tiny model in place and `files` short files transcribed. Their text
// is English, so translations go into German.
std::unique_ptr<CoordinatorRig> transcribedRig(const QString& server, int files = 1)
{
    auto rig = std::make_unique<CoordinatorRig>(true, server);
    if (!installTinyModel(*rig)) return nullptr;
    setTarget(*rig, QStringLiteral("de"));
    QStringList paths;
    for (int i = 0; i < files; ++i) paths.append(rig->tone(QStringLiteral("f%1.wav").arg(i), 2.0));
    rig->add(paths);
    if (rig->coordinator->files().size() != files || !rig->runToEnd()) return nullptr;
    return rig;
}

void setTarget(CoordinatorRig& rig, const QString& code)
{
    UserSettings settings = rig.appState.settings();
    settings.translationTargetLanguage = code;
    rig.appState.setSettings(settings);
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        // The server takes every core by default; one is quicker on a shared machine.
        qputenv("LLAMA_ARG_THREADS", "1");
    }

    void twentyTargetLanguages()
    {
        const QList<TranslationLanguageOption>& all = allCases<TranslationLanguageOption>();
        QCOMPARE(all.size(), 20);
        QCOMPARE(toString(all.first()), QStringLiteral("en"));
        QCOMPARE(toString(all.last()), QStringLiteral("nl"));
        QCOMPARE(displayName(TranslationLanguageOption::ChineseSimplified), QStringLiteral("中文 (简体)"));
        QVERIFY(fromString<TranslationLanguageOption>(u"zh-Hans") == TranslationLanguageOption::ChineseSimplified);
        for (const char* other : {"zh-hans", "EN", "xx", ""})
            QVERIFY(!fromString<TranslationLanguageOption>(QString::fromLatin1(other)));
        for (TranslationLanguageOption option : all) QVERIFY(fromString<TranslationLanguageOption>(toString(option)) == option);
    }

    void requestAsksForTheTranslationAloneAtTemperatureZero()
    {
        const QList<ChatMessage> messages =
            TranslationService::buildMessages(QStringLiteral("привет"), QStringLiteral("ru"), QStringLiteral("de"));
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].content.contains(QStringLiteral("from Russian into German")));
        QVERIFY(messages[0].content.contains(QStringLiteral("Output only the translation")));
        QCOMPARE(messages[1].content, QStringLiteral("привет"));
        const QJsonObject body =
            QJsonDocument::fromJson(LlamaServerClient::chatRequestBody(messages, TranslationService::chatOptions(
                                                                                     QStringLiteral("привет"))))
                .object();
        QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.0);
        QVERIFY(body.value(QStringLiteral("max_tokens")).toInt() >= 128);
    }

    // Without the model on disk Translate and Summarize are answered at once, then say which model
    // is missing, once its folder has been looked at off the main thread, and start nothing. On an
    // idle machine the look may be back before the click's call returns: then the click has
    // already ended with the missing model named.
    void missingModelOffersTheDownload()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        QVERIFY(rig.runToEnd());
        const QUuid id = rig.at(0).id();
        setTarget(rig, QStringLiteral("de"));
        const std::optional<QString> missing(QStringLiteral("Qwen 3 4B"));
        QSignalSpy missingChanges(rig.coordinator.get(), &FileTranscriptionCoordinator::missingLanguageModelChanged);
        rig.coordinator->translate(id);
        QVERIFY(rig.coordinator->file(id)->isTranslating || rig.coordinator->missingLanguageModel() == missing);
        QTRY_COMPARE_WITH_TIMEOUT(rig.coordinator->missingLanguageModel(), missing, 10000);
        QVERIFY(!rig.coordinator->file(id)->isTranslating);
        rig.coordinator->summarize(id, kModelId);
        QVERIFY(rig.coordinator->file(id)->isSummarizing || rig.coordinator->missingLanguageModel() == missing);
        // The earlier answer was taken back at the click, then given again by the look.
        QTRY_COMPARE_WITH_TIMEOUT(missingChanges.count(), 3, 10000);
        QCOMPARE(rig.coordinator->missingLanguageModel(), missing);
        QVERIFY(!rig.coordinator->file(id)->isSummarizing);
        QVERIFY(!rig.coordinator->actionError());
        QVERIFY(!rig.server.isRunning());
    }

    // The models' folder on a share that stopped answering (every call stalls, look-ups too):
    // Translate and Summarize are answered at once and end once the look is given up at its bound,
    // naming the folder; the event loop runs throughout, and no server is started.
    void modelsFolderThatDoesNotAnswerHoldsNoClick_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::newRow("translate") << false;
        QTest::newRow("summarize") << true;
    }
    void modelsFolderThatDoesNotAnswerHoldsNoClick()
    {
        QFETCH(bool, summary);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        QVERIFY(rig.runToEnd());
        const QUuid id = rig.at(0).id();
        setTarget(rig, QStringLiteral("de"));
        const QString folder = rig.models.modelsDirectory();
        const QString backing = rig.home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().mkpath(backing));
        StallingShare share(folder, backing);
        QVERIFY(share.mounted());
        QVERIFY(share.stall(StallingShare::Calls::All));
        const auto answer = qScopeGuard([&share] { share.answer(); });

        QSignalSpy finished(rig.coordinator.get(), summary ? &FileTranscriptionCoordinator::summaryFinished
                                                           : &FileTranscriptionCoordinator::translationFinished);
        if (summary) rig.coordinator->summarize(id, kModelId);
        else rig.coordinator->translate(id);
        QVERIFY(summary ? rig.coordinator->file(id)->isSummarizing : rig.coordinator->file(id)->isTranslating);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QVERIFY(!rig.coordinator->file(id)->isSummarizing && !rig.coordinator->file(id)->isTranslating);
        QVERIFY(!rig.coordinator->missingLanguageModel());
        const QString error = rig.coordinator->actionError().value_or(QString());
        QVERIFY2(error.contains(QDir::toNativeSeparators(folder)) && error.contains(QStringLiteral("does not answer")), qPrintable(error));
        QVERIFY(!rig.server.isRunning());
    }

    // Download in the offer fetches the model and goes on to translate or summarise as asked: the
    // file is translating or summarising from the click. A refused download is told where the work
    // was asked; work cancelled meanwhile stays cancelled when the model arrives.
    void downloadGoesOnToTranslate_data()
    {
        QTest::addColumn<bool>("summary");    // Summarize asked for the model, else Translate
        QTest::addColumn<bool>("refused");    // the hub answers 404, else serves the tiny model
        QTest::addColumn<bool>("cancelled");  // the work is cancelled during the download
        QTest::newRow("downloaded, then translated") << false << false << false;
        QTest::newRow("download refused") << false << true << false;
        QTest::newRow("cancelled while downloading") << false << false << true;
        QTest::newRow("downloaded, then summarised") << true << false << false;
        QTest::newRow("summary's download refused") << true << true << false;
    }

    void downloadGoesOnToTranslate()
    {
        QFETCH(bool, summary);
        QFETCH(bool, refused);
        QFETCH(bool, cancelled);
        LocalHttpServer hub;
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(hub.baseUrl()));
        const auto restore = qScopeGuard([] { qunsetenv("PARLANSCRIBE_HUB_URL"); });
        QFile model(QStringLiteral(TINY_STEADY_MODEL));
        QVERIFY(model.open(QIODevice::ReadOnly));
        const std::string path = LLMModelInfo::find(kModelId)->url.path().toStdString();
        LocalHttpServer::Response answer;
        if (refused) answer.status = 404;
        else answer.body = model.readAll().toStdString();
        hub.setResponse(path, answer);

        CoordinatorRig rig(true, QStringLiteral(LLAMA_SERVER));
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        QVERIFY(rig.runToEnd());
        const QUuid id = rig.at(0).id();
        setTarget(rig, QStringLiteral("de"));
        const auto busy = [&] { return summary ? rig.coordinator->file(id)->isSummarizing : rig.coordinator->file(id)->isTranslating; };
        if (summary) rig.coordinator->summarize(id, kModelId);
        else rig.coordinator->translate(id);
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->missingLanguageModel(), 10000);
        QVERIFY(!busy());

        QSignalSpy finished(rig.coordinator.get(), summary ? &FileTranscriptionCoordinator::summaryFinished
                                                           : &FileTranscriptionCoordinator::translationFinished);
        QSignalSpy downloaded(&rig.downloads, &LLMDownloadHandlers::downloadFinished);
        rig.coordinator->downloadLanguageModel();
        QVERIFY(!rig.coordinator->missingLanguageModel());
        QVERIFY(busy());
        if (cancelled) {
            rig.coordinator->cancelTranslation(id);
            QVERIFY(!busy());
        }
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QCOMPARE(hub.requestCount(path), 1);
        QCOMPARE(rig.appState.isLLMDownloaded(), !refused);
        const TranscriptionFile& file = *rig.coordinator->file(id);
        QVERIFY(!busy());
        if (refused) {
            QVERIFY(rig.appState.llmDownloadError());
            QCOMPARE(rig.coordinator->actionError(), rig.appState.llmDownloadError());
        } else {
            QVERIFY2(!rig.coordinator->actionError(), qPrintable(rig.coordinator->actionError().value_or(QString())));
        }
        const bool done = !refused && !cancelled;
        QCOMPARE(file.translatedText.has_value(), done && !summary);
        QCOMPARE(file.summary.has_value(), done && summary);
        if (done && !summary) QCOMPARE(file.translationLanguage, std::optional<QString>(QStringLiteral("de")));
        if (!done) QVERIFY(!rig.server.isRunning());
    }

    // A text already in the target language is not sent to the model: the user is told so. Its
    // language is the one detected in the text, or the one asked for where detection is unsure.
    void translationIntoTheTextsOwnLanguageIsRefused_data()
    {
        QTest::addColumn<bool>("asked");   // recognised as English, else Auto
        QTest::addColumn<bool>("longer");  // a sentence that detection is sure of, else "Hello world"
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("asked English") << true << false << "en" << true;
        QTest::newRow("detected English") << false << true << "en" << true;
        QTest::newRow("English into German") << false << true << "de" << false;
    }

    void translationIntoTheTextsOwnLanguageIsRefused()
    {
        QFETCH(bool, asked);
        QFETCH(bool, longer);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        CoordinatorRig rig;
        if (longer)
            rig.engine = scriptedEngine(rig.modelDir, {" The", " weather", " is", " lovely", " today", " and", " we", " are",
                                                       " going", " for", " a", " long", " walk", " through", " park"});
        QVERIFY(rig.engine);
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        const QUuid id = rig.at(0).id();
        if (asked) rig.coordinator->setLanguage(TranscriptionLanguage::English, id);
        QVERIFY(rig.runToEnd());
        setTarget(rig, target);

        rig.coordinator->translate(id);
        // A translation that goes on may already have ended with the model missing: its look can
        // be back before the call returns.
        QCOMPARE(rig.coordinator->file(id)->isTranslating || rig.coordinator->missingLanguageModel(), !refused);
        if (refused) {
            QCOMPARE(rig.coordinator->actionError(),
                     std::optional<QString>(QStringLiteral("The text is already in English, the language it would be "
                                                           "translated into: there is nothing to translate.")));
            QVERIFY(!rig.coordinator->missingLanguageModel());
        } else {
            // Goes on towards the model, which is not on disk here.
            QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->missingLanguageModel(), 10000);
            QVERIFY(!rig.coordinator->actionError());
        }
    }

    // The real server: each segment is translated on its own and keeps its times; the text is
    // stored in the language asked for even when the setting changes meanwhile.
    void translatesSegmentsOnTheRealServer()
    {
        const auto made = transcribedRig(QStringLiteral(LLAMA_SERVER));
        QVERIFY(made);
        CoordinatorRig& rig = *made;
        const QUuid id = rig.at(0).id();
        setTarget(rig, QStringLiteral("de"));
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::translationFinished);
        rig.coordinator->translate(id);
        QVERIFY(rig.coordinator->file(id)->isTranslating);
        setTarget(rig, QStringLiteral("fr"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        const TranscriptionFile& file = *rig.coordinator->file(id);
        QVERIFY(!file.isTranslating);
        QVERIFY2(file.translatedText, qPrintable(rig.coordinator->actionError().value_or(QString())));
        QCOMPARE(file.translationLanguage, std::optional<QString>(QStringLiteral("de")));
        QVERIFY(file.showTranslation);
        QVERIFY(file.translatedSegments);
        QCOMPARE(file.translatedSegments->size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            QCOMPARE(file.translatedSegments->at(i).startTime, file.result->segments->at(i).startTime);
            QCOMPARE(file.translatedSegments->at(i).endTime, file.result->segments->at(i).endTime);
        }
        QStringList texts;
        for (const TranscriptionSegment& segment : *file.translatedSegments) texts.append(segment.text);
        QCOMPARE(*file.translatedText, texts.join(QLatin1Char(' ')));
    }

    // Cancelled while the server starts: the flag clears at once and nothing arrives later.
    void cancelledTranslationIsDropped()
    {
        const auto made = transcribedRig(QStringLiteral(LLAMA_SERVER));
        QVERIFY(made);
        CoordinatorRig& rig = *made;
        const QUuid id = rig.at(0).id();
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::translationFinished);
        rig.coordinator->translate(id);
        rig.coordinator->cancelTranslation(id);
        QVERIFY(!rig.coordinator->file(id)->isTranslating);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QVERIFY(!rig.coordinator->file(id)->translatedText);
        QVERIFY(!rig.coordinator->actionError());
    }

    // Two files summarised at once; cancelling the first leaves the second to finish.
    void summariesArePerFile()
    {
        const auto made = transcribedRig(QStringLiteral(LLAMA_SERVER), 2);
        QVERIFY(made);
        CoordinatorRig& rig = *made;
        const QUuid a = rig.at(0).id();
        const QUuid b = rig.at(1).id();
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::summaryFinished);
        rig.coordinator->summarize(a, kModelId);
        rig.coordinator->summarize(b, kModelId);
        QVERIFY(rig.coordinator->file(a)->isSummarizing && rig.coordinator->file(a)->isServerStarting);
        rig.coordinator->cancelSummarization(a);
        QVERIFY(!rig.coordinator->file(a)->isSummarizing);
        QVERIFY(!rig.coordinator->file(a)->isServerStarting);
        QVERIFY(rig.coordinator->file(b)->isSummarizing);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
        QVERIFY(!rig.coordinator->file(a)->summary);
        const TranscriptionFile& second = *rig.coordinator->file(b);
        QVERIFY2(second.summary, qPrintable(rig.coordinator->actionError().value_or(QString())));
        QVERIFY(second.showSummary);
        QVERIFY(!second.isSummarizing && !second.isServerStarting);
    }

    // A server that starts but never answers a chat: both actions end with their flags cleared
    // and the reason shown; an earlier translation stays.
    void failuresAreShown()
    {
        const auto made = transcribedRig(QStringLiteral(FAKE_LLAMA_SERVER));
        QVERIFY(made);
        CoordinatorRig& rig = *made;
        const QUuid id = rig.at(0).id();
        rig.coordinator->finishTranslation(id, QStringLiteral("earlier"), QStringLiteral("en"));

        QSignalSpy translated(rig.coordinator.get(), &FileTranscriptionCoordinator::translationFinished);
        rig.coordinator->translate(id);
        QTRY_COMPARE_WITH_TIMEOUT(translated.size(), 1, 60000);
        QVERIFY(!rig.coordinator->file(id)->isTranslating);
        QCOMPARE(rig.coordinator->file(id)->translatedText, std::optional<QString>(QStringLiteral("earlier")));
        QVERIFY(rig.coordinator->actionError());
        rig.coordinator->clearActionError();

        QSignalSpy summarised(rig.coordinator.get(), &FileTranscriptionCoordinator::summaryFinished);
        rig.coordinator->summarize(id, kModelId);
        QTRY_COMPARE_WITH_TIMEOUT(summarised.size(), 1, 60000);
        QVERIFY(!rig.coordinator->file(id)->isSummarizing && !rig.coordinator->file(id)->isServerStarting);
        QVERIFY(!rig.coordinator->file(id)->summary);
        QVERIFY(rig.coordinator->actionError());
    }

    // The server dies after answering the first segment, and what it forked keeps its socket: the
    // translation ends there, and nothing more is sent to the socket.
    void serverThatDiesBetweenSegmentsIsNotAskedAgain()
    {
        CoordinatorRig rig(false, QStringLiteral(FAKE_LLAMA_SERVER));
        QVERIFY(installTinyModel(rig));
        const QString impostorLog = rig.home.filePath(QStringLiteral("impostor"));
        qputenv("FAKE_LLAMA_CHAT", "hand-over");
        qputenv("FAKE_LLAMA_IMPOSTOR", QFile::encodeName(impostorLog));
        TranslationService translation(rig.summarizer);
        const QList<TranscriptionSegment> segments{{QStringLiteral("one"), 0.0, 1.0}, {QStringLiteral("two"), 1.0, 2.0},
                                                   {QStringLiteral("three"), 2.0, 3.0}};
        auto task = translation.translate(QStringLiteral("one two three"), segments, QStringLiteral("en"),
                                          QStringLiteral("de"), kModelId);
        const auto result = QCoro::waitFor(std::move(task));
        qunsetenv("FAKE_LLAMA_CHAT");
        qunsetenv("FAKE_LLAMA_IMPOSTOR");
        QFile log(impostorLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        const qint64 impostor = lines.first().toLongLong();
        QVERIFY(impostor > 0);
        ::kill(static_cast<pid_t>(impostor), SIGKILL);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, TranslationError::Kind::ServerFailed);
        QVERIFY(!lines.contains("connection"));
    }
};

QTEST_GUILESS_MAIN(TranslationTest)
#include "TranslationTest.moc"
