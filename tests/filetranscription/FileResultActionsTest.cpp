// What the user does with a file's result: copy, save and export exactly the text shown (never
// overwriting on export, failures returned and published), speak it in its own language, and
// the translation and summary bookkeeping. Results come from real runs on a scripted model.
#include "CoordinatorRig.h"

#include "base/L10n.h"
#include "support/FileSizeLimit.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QTest>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const QString kTimed = QStringLiteral("[0:00 - 0:01] Hello\n[0:01 - 0:02] world");

}  // namespace

class FileResultActionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // a.wav and a.flac in Russian, both completed; c.ogg gone (failed, no result).
    void init()
    {
        m_rig = std::make_unique<CoordinatorRig>();
        const QString wav = m_rig->tone(QStringLiteral("a.wav"), 2.0);
        const QString flac = m_rig->tone(QStringLiteral("a.flac"), 2.0);
        const QString broken = m_rig->home.filePath(QStringLiteral("c.ogg"));
        m_rig->add({wav, broken, flac});
        QCOMPARE(m_rig->coordinator->files().size(), 3);
        m_rig->coordinator->setLanguage(TranscriptionLanguage::Russian, m_rig->at(0).id());
        QVERIFY(m_rig->runToEnd());
        QVERIFY(m_rig->at(0).result && m_rig->at(2).result);
        m_id = m_rig->at(0).id();
    }
    void cleanup() { m_rig.reset(); }

    void copyTakesWhatIsShown()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        c.copyResult(m_id);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello world"));
        c.toggleTimestamps(m_id);
        c.copyResult(m_id);
        QCOMPARE(QGuiApplication::clipboard()->text(), kTimed);
        c.finishSummary(m_id, QStringLiteral("the gist"));
        c.copyResult(m_id);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the gist"));
    }

    void saveWritesTheShownTextOrNothing()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        const QString path = m_rig->home.filePath(QStringLiteral("saved.txt"));
        c.toggleTimestamps(m_id);
        QVERIFY(c.saveResult(m_id, path));
        QCOMPARE(readText(path), kTimed);

        const QString none = m_rig->home.filePath(QStringLiteral("none.txt"));
        QVERIFY(c.saveResult(m_rig->at(1).id(), none));  // no result: nothing, no error
        QVERIFY(!QFileInfo::exists(none));
        QVERIFY(!c.actionError());
    }

    // A failed save is returned and published for the window, never silent.
    void saveFailureIsShown()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        QSignalSpy shown(&c, &FileTranscriptionCoordinator::actionErrorChanged);
        const auto saved = c.saveResult(m_id, m_rig->home.filePath(QStringLiteral("a.wav/inside.txt")));
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, FileResultError::Kind::WriteFailed);
        QCOMPARE(shown.size(), 1);
        QVERIFY(c.actionError() && !c.actionError()->isEmpty());
        QCOMPARE(*c.actionError(), saved.error().errorDescription());
        c.clearActionError();
        QVERIFY(!c.actionError());
    }

    // Two sources named alike but for the extension, and a file already in the folder: each
    // gets a name of its own and nothing is replaced.
    void exportNeverOverwrites()
    {
        const QString folder = m_rig->home.filePath(QStringLiteral("out"));
        QDir().mkpath(folder);
        QFile existing(QDir(folder).filePath(QStringLiteral("a.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();

        const auto written = m_rig->coordinator->exportAll(folder);
        QVERIFY(written);
        QCOMPARE(*written, (QStringList{QDir(folder).filePath(QStringLiteral("a (2).txt")),
                                        QDir(folder).filePath(QStringLiteral("a (3).txt"))}));
        QCOMPARE(readText(existing.fileName()), QStringLiteral("mine"));
        for (const QString& path : *written) QCOMPARE(readText(path), QStringLiteral("Hello world"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);  // nothing for the failed file
    }

    void exportFailuresAreShown_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<FileResultError::Kind>("kind");
        QTest::newRow("disk full") << true << FileResultError::Kind::WriteFailed;
        QTest::newRow("no such folder") << false << FileResultError::Kind::FolderMissing;
    }
    void exportFailuresAreShown()
    {
        QFETCH(bool, folderExists);
        QFETCH(FileResultError::Kind, kind);
        const QString folder = m_rig->home.filePath(QStringLiteral("out"));
        if (folderExists) QDir().mkpath(folder);
        Result<QStringList, FileResultError> written = QStringList();
        {
            FileSizeLimit full(4);
            written = m_rig->coordinator->exportAll(folder);
        }
        QVERIFY(!written);
        QCOMPARE(written.error().kind, kind);
        QVERIFY(m_rig->coordinator->actionError());
        if (folderExists) QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // A Russian transcript shown in its English translation is spoken with an English voice;
    // the transcript itself with a Russian one. Timestamps are never spoken.
    void speechUsesTheShownTextsLanguage()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        c.toggleTimestamps(m_id);
        c.speakResult(m_id, UserSettings());
        QCOMPARE(m_rig->synth->queued.last().utterance.text, QStringLiteral("Hello world"));
        QCOMPARE(m_rig->synth->queued.last().utterance.voiceIdentifier, QStringLiteral("zle/ru"));

        c.startTranslation(m_id);
        c.finishTranslation(m_id, QStringLiteral("hello there"), QStringLiteral("en"));
        QVERIFY(c.file(m_id)->showTranslation);
        c.speakResult(m_id, UserSettings());
        QCOMPARE(m_rig->synth->queued.last().utterance.text, QStringLiteral("hello there"));
        QCOMPARE(m_rig->synth->queued.last().utterance.voiceIdentifier, QStringLiteral("gmw/en-US"));
    }

    void translationBookkeeping()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        c.startTranslation(m_id);
        QVERIFY(c.file(m_id)->isTranslating);
        c.finishTranslation(m_id, QStringLiteral("hola mundo"), QStringLiteral("es"));
        c.setTranslatedSegments({{QStringLiteral("hola"), 0, 1}, {QStringLiteral("mundo"), 1, 2}}, m_id);
        c.toggleTimestamps(m_id);
        QCOMPARE(c.file(m_id)->displayText(), std::optional<QString>(QStringLiteral("[0:00 - 0:01] hola\n[0:01 - 0:02] mundo")));

        // A failed or cancelled translation keeps the earlier one shown.
        c.startTranslation(m_id);
        c.finishTranslation(m_id, std::nullopt, QStringLiteral("de"));
        const TranscriptionFile& file = *c.file(m_id);
        QVERIFY(!file.isTranslating);
        QVERIFY(file.showTranslation);
        QCOMPARE(file.translatedText, std::optional<QString>(QStringLiteral("hola mundo")));
        QCOMPARE(file.translationLanguage, std::optional<QString>(QStringLiteral("es")));

        // A new translation drops the segments of the old one.
        c.finishTranslation(m_id, QStringLiteral("hallo welt"), QStringLiteral("de"));
        QCOMPARE(c.file(m_id)->displayText(), std::optional<QString>(QStringLiteral("hallo welt")));
    }

    void summaryNeedsAResult()
    {
        FileTranscriptionCoordinator& c = *m_rig->coordinator;
        const QUuid failed = m_rig->at(1).id();
        c.summarize(failed, QStringLiteral("qwen3-4b-q4km"));
        QVERIFY(!c.file(failed)->isSummarizing);
        QVERIFY(!c.file(failed)->isServerStarting);
        c.toggleSummary(m_id);
        QCOMPARE(c.file(m_id)->displayText(), std::optional<QString>(QStringLiteral("Hello world")));
    }

private:
    std::unique_ptr<CoordinatorRig> m_rig;
    QUuid m_id;
};

QTEST_MAIN(FileResultActionsTest)
#include "FileResultActionsTest.moc"
