// Real exports: the espeak-ng command renders, the FFmpeg libraries encode, ffprobe checks the
// result. A stand-in command (a script on PATH) makes the command fail or hang where a test needs it.
#include "base/L10n.h"
#include "speech/SystemTTSEngine.h"
#include "support/StandardErrorCapture.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

struct Probe {
    QString codec;
    double duration = 0;
    QString format;
};

// What ffprobe tells of the file; none when it did not end within a minute.
std::optional<Probe> probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
                                              QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
    if (!ffprobe.waitForFinished(60000)) return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().first().toObject();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    return Probe{stream.value(QStringLiteral("codec_name")).toString(), format.value(QStringLiteral("duration")).toString().toDouble(),
                 format.value(QStringLiteral("format_name")).toString()};
}

const QString kText = QStringLiteral("Exported speech has to sound like what the window reads aloud, word for word.");

}  // namespace

class SpeechExportTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_oldPath, m_oldTmp;

    // A stand-in espeak-ng first on PATH running `body` (a shell script), until the test ends.
    void useStandInCommand(const QString& body)
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString script = bin + QStringLiteral("/espeak-ng");
        QVERIFY(TestFiles::write(script, ("#!/bin/sh\n" + body + "\n").toUtf8()));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ":" + m_oldPath);
    }

    // Files anywhere under the temporary folder (ours live in a scratch folder inside it).
    QStringList temporaryLeftovers() const
    {
        QStringList files;
        QDirIterator it(m_dir.filePath(QStringLiteral("tmp")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }

    QStringList destinationLeftovers() const
    {
        return QDir(m_dir.filePath(QStringLiteral("out"))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        m_oldPath = qgetenv("PATH");
        m_oldTmp = qgetenv("TMPDIR");
        QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
        qputenv("TMPDIR", m_dir.filePath(QStringLiteral("tmp")).toUtf8());  // so leftovers can be counted
    }
    void cleanup() { qputenv("PATH", m_oldPath); }
    void cleanupTestCase() { qputenv("TMPDIR", m_oldTmp); }

    void exportsAACInM4AOfTheSpokenLength()
    {
        SystemTTSEngine engine;
        const QString destination = m_dir.filePath(QStringLiteral("out/speech.m4a"));
        QVERIFY(TestFiles::write(destination, "an older file the export replaces"));
        // The user shared it with the group: the new file keeps that.
        QVERIFY(QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        UserSettings settings;
        auto exporting = engine.exportToFile(kText, QStringLiteral("en"), settings, destination);
        QVERIFY(engine.isExporting());
        // The FFmpeg libraries write their warnings to the standard error.
        const StandardErrorCapture libraries;
        const auto result = QCoro::waitFor(std::move(exporting));
        const QByteArray warnings = libraries.text();
        QVERIFY2(!warnings.contains("extension is not"), warnings.constData());
        QVERIFY2(result, result ? "" : qPrintable(result.error().description));
        QVERIFY(!engine.isExporting());
        const std::optional<Probe> m4a = probe(destination);
        QVERIFY2(m4a, "ffprobe did not answer");
        QFileDevice::Permissions mode = QFile::permissions(destination);
        mode &= ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);  // the same bits again, as seen by this user
        QCOMPARE(mode, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QCOMPARE(m4a->codec, QStringLiteral("aac"));
        QVERIFY2(m4a->format.contains(QLatin1String("m4a")), qPrintable(m4a->format));

        // The same text through the command alone, at the same voice and rate.
        const QString wav = m_dir.filePath(QStringLiteral("reference.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"), {"-v", engine.voice(QStringLiteral("en"), settings)->identifier, "-s", "200", "-w", wav, kText}), 0);
        const std::optional<Probe> reference = probe(wav);
        QVERIFY2(reference, "ffprobe did not answer");
        const double expected = reference->duration;
        QVERIFY(expected > 2.0);
        QVERIFY2(std::abs(m4a->duration - expected) < 0.15, qPrintable(QStringLiteral("%1 vs %2").arg(m4a->duration).arg(expected)));
        QCOMPARE(temporaryLeftovers(), QStringList());
        QCOMPARE(destinationLeftovers(), QStringList());
    }

    // While the command renders, the text is on its standard input and never in an argument or a
    // file, and the speech goes into a file only the user can open that has no name in any folder:
    // a process killed at that moment leaves nothing of either.
    void nothingSpokenIsLeftUnderAName()
    {
        const QString report = m_dir.filePath(QStringLiteral("report.txt"));
        const QString out = m_dir.filePath(QStringLiteral("out/named"));
        QVERIFY(QDir().mkpath(out));
        useStandInCommand(QStringLiteral("exec 3>&1\n{ echo \"$@\"; stat -L -c %a /dev/fd/3; ls -A '%1' '%2'; } > '%3'\n"
                                         "exec /usr/bin/espeak-ng \"$@\"")
                              .arg(m_dir.filePath(QStringLiteral("tmp")), out, report));
        SystemTTSEngine engine;
        const QString destination = out + QStringLiteral("/speech.m4a");
        const auto result = QCoro::waitFor(engine.exportToFile(kText, QStringLiteral("en"), UserSettings(), destination));
        QVERIFY2(result, result ? "" : qPrintable(result.error().description));
        const std::optional<Probe> exported = probe(destination);
        QVERIFY2(exported, "ffprobe did not answer");
        QCOMPARE(exported->codec, QStringLiteral("aac"));
        const QStringList lines = QString::fromUtf8(TestFiles::read(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(u'|')));
        QVERIFY2(!lines.at(0).contains(QStringLiteral("window reads aloud")), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("600"));
        // Both folders were listed (ls sorts them) and were empty.
        QCOMPARE(lines.mid(2), (QStringList{out + QLatin1Char(':'), m_dir.filePath(QStringLiteral("tmp")) + QLatin1Char(':')}));
        QCOMPARE(temporaryLeftovers(), QStringList());
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"speech.m4a"});
    }

    void blankTextAndSecondExportDoNothing()
    {
        SystemTTSEngine engine;
        const QString destination = m_dir.filePath(QStringLiteral("out/blank.m4a"));
        QVERIFY(QCoro::waitFor(engine.exportToFile(QStringLiteral(" \n "), std::nullopt, UserSettings(), destination)));
        QVERIFY(!QFile::exists(destination));
        QVERIFY(!engine.isExporting());

        auto first = engine.exportToFile(kText, QStringLiteral("en"), UserSettings(), destination);
        QVERIFY(QCoro::waitFor(engine.exportToFile(kText, QStringLiteral("en"), UserSettings(), m_dir.filePath(QStringLiteral("out/second.m4a")))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out/second.m4a"))));
        QVERIFY(QCoro::waitFor(std::move(first)));
        const std::optional<Probe> exported = probe(destination);
        QVERIFY2(exported, "ffprobe did not answer");
        QCOMPARE(exported->codec, QStringLiteral("aac"));
        QFile::remove(destination);
    }

    // Every failure and every cancel leaves the user's file as it was and no temporary file behind.
    void failuresKeepTheDestination_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("commandFails") << "exit 1" << false << false << 1 << "Speech synthesis failed (exit 1)";
        QTest::newRow("cancelWhileRendering") << "sleep 20" << true << true << 0 << "";
        // The command shrugs off the terminate request and ends well: the cancel must still hold.
        QTest::newRow("cancelAfterRendering") << "trap '' TERM\nsleep 1\nexec /usr/bin/espeak-ng \"$@\"" << true << true << 0 << "";
        QTest::newRow("unreadableSpeech") << "printf 'not audio' > \"$6\"" << false << false << -2 << "";
    }

    void failuresKeepTheDestination()
    {
        QFETCH(QString, command);
        QFETCH(bool, cancel);
        QFETCH(bool, cancelled);
        QFETCH(int, code);
        QFETCH(QString, description);
        useStandInCommand(command);
        SystemTTSEngine engine;
        const QString destination = m_dir.filePath(QStringLiteral("out/keep.m4a"));
        QVERIFY(TestFiles::write(destination, "the user's earlier export"));
        auto exporting = engine.exportToFile(kText, QStringLiteral("en"), UserSettings(), destination);
        if (cancel) {
            QTest::qWait(300);
            engine.cancelRunningExport();
        }
        const auto result = QCoro::waitFor(std::move(exporting));
        QVERIFY(!result);
        QCOMPARE(result.error().isCancelled(), cancelled);
        if (!cancelled) {
            QCOMPARE(result.error().code, code);
            if (!description.isEmpty()) QCOMPARE(result.error().description, description);
        }
        QVERIFY(!engine.isExporting());
        QCOMPARE(TestFiles::read(destination), QByteArray("the user's earlier export"));
        QCOMPARE(temporaryLeftovers(), QStringList());
        QCOMPARE(destinationLeftovers(), QStringList());
    }
};

QTEST_GUILESS_MAIN(SpeechExportTest)
#include "SpeechExportTest.moc"
