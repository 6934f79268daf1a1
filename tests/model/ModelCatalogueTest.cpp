/*
 * Pins the built-in model tables: the one speech recognition model and the four language models,
 * with their ids, file names, sizes and download addresses. The addresses are built on the hub
 * address in PARLANSCRIBE_HUB_URL, which init() sets before each test function and data row and
 * cleanup() removes after it. catalogueRows_data() runs outside that pair, so its rows hold only
 * repository and file paths, and catalogueRows() puts the full address together itself.
 */
#include "model/LLMModelInfo.h"
#include "model/ModelInfo.h"

#include <QTest>

class ModelCatalogueTest : public QObject {
    Q_OBJECT
private slots:
    // The address ends in a slash, yet the expected texts have a single slash after the port, so
    // joining must not double it.
    void init() { qputenv("PARLANSCRIBE_HUB_URL", "http://127.0.0.1:8123/"); }
    void cleanup() { qunsetenv("PARLANSCRIBE_HUB_URL"); }

    void recognitionModel()
    {
        const ModelInfo model = ModelInfo::defaultModel();
        QCOMPARE(model.name, QStringLiteral("large-v3-turbo"));
        QCOMPARE(model.filename, QStringLiteral("ggml-large-v3-turbo.bin"));
        QCOMPARE(model.url.toString(),
                 QStringLiteral("http://127.0.0.1:8123/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin"));
        // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits; the next check holds them to
        // lower case.
        QCOMPARE(model.expectedSHA256.size(), 64);
        QCOMPARE(model.expectedSHA256, model.expectedSHA256.toLower());
        QCOMPARE(model.sizeBytes, Q_INT64_C(1624555275));
    }

    void catalogueRows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("paths");  // repository, then every file's path in it
        QTest::addColumn<qint64>("total");
        QTest::newRow("1") << "gpt-oss-120b-q4km" << "GPT-oss 120B"
                           << QStringList{"unsloth/gpt-oss-120b-GGUF", "Q4_K_M/gpt-oss-120b-Q4_K_M-00001-of-00002.gguf",
                                          "Q4_K_M/gpt-oss-120b-Q4_K_M-00002-of-00002.gguf"}
                           << Q_INT64_C(62700000000);
        QTest::newRow("2") << "gpt-oss-20b-q4km" << "GPT-oss 20B"
                           << QStringList{"unsloth/gpt-oss-20b-GGUF", "gpt-oss-20b-Q4_K_M.gguf"} << Q_INT64_C(11600000000);
        QTest::newRow("3") << "qwen3-8b-q4km" << "Qwen 3 8B" << QStringList{"Qwen/Qwen3-8B-GGUF", "Qwen3-8B-Q4_K_M.gguf"}
                           << Q_INT64_C(5200000000);
        QTest::newRow("4") << "qwen3-4b-q4km" << "Qwen 3 4B" << QStringList{"Qwen/Qwen3-4B-GGUF", "Qwen3-4B-Q4_K_M.gguf"}
                           << Q_INT64_C(2700000000);
    }

    void catalogueRows()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QStringList, paths);
        QFETCH(qint64, total);
        const QList<LLMModelInfo> catalogue = LLMModelInfo::availableModels();
        QCOMPARE(catalogue.size(), 4);
        // Tags count from 1 and rows from 0, so tag "3" reads catalogue[2]; this pins the order of
        // the catalogue too.
        const LLMModelInfo& row = catalogue[QString::fromLatin1(QTest::currentDataTag()).toInt() - 1];
        QCOMPARE(row.id, id);
        QCOMPARE(row.name, name);
        QVERIFY(row.expectedSHA256.isEmpty());
        QCOMPARE(row.totalSizeBytes(), total);

        const QList<LLMModelFile> files = row.allFiles();
        // paths[0] is the repository: row 1 has three entries and so two files.
        QCOMPARE(files.size(), paths.size() - 1);
        QCOMPARE(files.first(), (LLMModelFile{row.filename, row.url, row.sizeBytes}));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString expected = QStringLiteral("http://127.0.0.1:8123/%1/resolve/main/%2").arg(paths[0], paths[i + 1]);
            QCOMPARE(files[i].url.toString(), expected);
            // The file name drops the folder: "Q4_K_M/gpt-oss-120b-Q4_K_M-00001-of-00002.gguf" is
            // stored without "Q4_K_M/".
            QCOMPARE(files[i].filename, files[i].url.fileName());
        }
        QVERIFY(LLMModelInfo::find(id) == row);
    }

    void unknownIdFindsNothing()
    {
        QVERIFY(!LLMModelInfo::find(QStringLiteral("llama-2-7b")));
        QVERIFY(!LLMModelInfo::find(QString()));
    }
};

QTEST_GUILESS_MAIN(ModelCatalogueTest)
#include "ModelCatalogueTest.moc"
