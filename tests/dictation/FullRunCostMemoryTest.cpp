// The full-run cost kept from one start to the next: recalled only for the same model file,
// machine, device and threads; a file that is not a record of ours recalls nothing and is
// replaced by the next figure.
#include "dictation/FullRunCostMemory.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

using Key = FullRunCostMemory::Key;
using KeyChange = std::function<void(Key&)>;
Q_DECLARE_METATYPE(KeyChange)

namespace {

Key someKey()
{
    return {QStringLiteral("/models/ggml-large-v3-turbo.bin"), 1'624'555'275, 1'765'000'000'000,
            FullRunCostMemory::processorName(), QStringLiteral("CPU"), 6};
}

}  // namespace

class FullRunCostMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    // A figure is recalled for its own key only: a model replaced at the same path, another
    // machine or device or thread count ran another run.
    void recallsTheFigureOfItsOwnKey_data()
    {
        QTest::addColumn<KeyChange>("change");
        QTest::addColumn<bool>("recalled");
        QTest::newRow("same key") << KeyChange([](Key&) {}) << true;
        QTest::newRow("other model") << KeyChange([](Key& k) { k.modelPath += QLatin1String(".2"); }) << false;
        QTest::newRow("model of another size") << KeyChange([](Key& k) { ++k.modelSize; }) << false;
        QTest::newRow("model rewritten") << KeyChange([](Key& k) { k.modelModifiedMs += 1000; }) << false;
        QTest::newRow("other processor") << KeyChange([](Key& k) { k.processor += QLatin1String("!"); }) << false;
        QTest::newRow("other device") << KeyChange([](Key& k) { k.device = QStringLiteral("Radeon"); }) << false;
        QTest::newRow("other threads") << KeyChange([](Key& k) { k.threads = 4; }) << false;
    }
    void recallsTheFigureOfItsOwnKey()
    {
        QFETCH(KeyChange, change);
        QFETCH(bool, recalled);
        const FullRunCostMemory memory(file());
        memory.remember(someKey(), 41'250.5);
        Key asked = someKey();
        change(asked);
        const std::optional<double> cost = FullRunCostMemory(file()).recall(asked);
        QCOMPARE(cost.has_value(), recalled);
        if (recalled) QCOMPARE(*cost, 41'250.5);
    }

    // The next figure for a key replaces its last; the latest keys stay, the oldest goes.
    void keepsTheLatestFigureOfTheLatestKeys()
    {
        const FullRunCostMemory memory(file());
        const auto keyNumber = [](int n) {
            Key key = someKey();
            key.threads = n;
            return key;
        };
        for (int n = 1; n <= FullRunCostMemory::kMaxEntries + 1; ++n)
            memory.remember(keyNumber(n), 1000.0 * n);
        memory.remember(keyNumber(5), 1.5);
        QVERIFY(!memory.recall(keyNumber(1)));
        QCOMPARE(memory.recall(keyNumber(2)), std::optional<double>(2000.0));
        QCOMPARE(memory.recall(keyNumber(5)), std::optional<double>(1.5));
        QCOMPARE(memory.recall(keyNumber(FullRunCostMemory::kMaxEntries + 1)),
                 std::optional<double>(1000.0 * (FullRunCostMemory::kMaxEntries + 1)));
        QVERIFY(QFileInfo(file()).size() < FullRunCostMemory::kMaxFileBytes / 4);
        QCOMPARE(QFileInfo(file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // What stands in the file's place is never believed blindly, nor waited on, and the next
    // figure replaces it.
    void recallsNothingFromAFileNotOurs_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        // The fields of someKey() but the cost.
        const QByteArray entry = "{\"model\":\"/models/ggml-large-v3-turbo.bin\",\"size\":1624555275,"
                                 "\"modified\":1765000000000,\"device\":\"CPU\",\"threads\":6,\"processor\":\""
                                 + FullRunCostMemory::processorName().toUtf8() + "\",";
        const QByteArray good = "{\"fullRunCosts\":[" + entry + "\"costMs\":41250}]}";
        QTest::newRow("missing") << QByteArray() << QStringLiteral("none");
        QTest::newRow("not JSON") << QByteArray("\x01\x02 costMs 41250") << QStringLiteral("file");
        QTest::newRow("JSON of another kind") << QByteArray("[1, 2, 3]") << QStringLiteral("file");
        QTest::newRow("cost not a number") << "{\"fullRunCosts\":[" + entry + "\"costMs\":\"41250\"}]}" << QStringLiteral("file");
        QTest::newRow("cost negative") << "{\"fullRunCosts\":[" + entry + "\"costMs\":-41250}]}" << QStringLiteral("file");
        QTest::newRow("cost zero") << "{\"fullRunCosts\":[" + entry + "\"costMs\":0}]}" << QStringLiteral("file");
        QTest::newRow("field of another type") << QByteArray(good).replace("\"threads\":6", "\"threads\":\"6\"")
                                               << QStringLiteral("file");
        QTest::newRow("too large") << good + QByteArray(FullRunCostMemory::kMaxFileBytes, ' ') << QStringLiteral("file");
        QTest::newRow("a FIFO") << QByteArray() << QStringLiteral("fifo");
        QTest::newRow("a link to a good record") << good << QStringLiteral("link");
    }
    void recallsNothingFromAFileNotOurs()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        if (kind == QLatin1String("file") || kind == QLatin1String("link")) {
            const QString target = kind == QLatin1String("link") ? m_dir->filePath(QStringLiteral("elsewhere.json")) : file();
            QFile out(target);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(content), content.size());
            out.close();
            if (kind == QLatin1String("link")) {
                QVERIFY(FullRunCostMemory(target).recall(someKey()));  // the record itself is good
                QVERIFY(QFile::link(target, file()));
            }
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        }
        const FullRunCostMemory memory(file());
        QVERIFY(!memory.recall(someKey()));
        memory.remember(someKey(), 7.0);
        QCOMPARE(memory.recall(someKey()), std::optional<double>(7.0));
    }

    // With no file named nothing is kept, and nothing is written anywhere.
    void keepsNothingWithoutAFile()
    {
        const FullRunCostMemory memory;
        memory.remember(someKey(), 7.0);
        QVERIFY(!memory.recall(someKey()));
    }

private:
    QString file() const { return m_dir->filePath(QStringLiteral("recognition-cost.json")); }

    std::optional<QTemporaryDir> m_dir;  // a new one for each case
};

QTEST_GUILESS_MAIN(FullRunCostMemoryTest)
#include "FullRunCostMemoryTest.moc"
