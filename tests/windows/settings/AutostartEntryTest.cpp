// The XDG login entry on a temporary XDG_CONFIG_HOME: the Exec quoting of the Desktop Entry
// specification, writing and removing, and failures that leave the disk as it was.
#include "SettingsFixture.h"
#include "platform/autostart/AutostartEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <unistd.h>

class AutostartEntryTest : public QObject {
    Q_OBJECT
private slots:
    void execArgumentIsQuotedAndEscaped_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("plain") << "/usr/bin/parlanscribe" << "/usr/bin/parlanscribe";
        QTest::newRow("space") << "/opt/My Apps/parlanscribe" << "\"/opt/My Apps/parlanscribe\"";
        QTest::newRow("dollar") << "/home/a$b/x" << "\"/home/a\\\\$b/x\"";
        QTest::newRow("quote") << "/tmp/a\"b" << "\"/tmp/a\\\\\"b\"";
        QTest::newRow("backtick") << "/tmp/a`b" << "\"/tmp/a\\\\`b\"";
        QTest::newRow("backslash") << "/tmp/a\\b" << "\"/tmp/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/tmp/100%" << "/tmp/100%%";
        QTest::newRow("newline") << "/tmp/a\nb" << "\"/tmp/a\\nb\"";
        QTest::newRow("reserved") << "/tmp/a;b&c" << "\"/tmp/a;b&c\"";
        QTest::newRow("empty") << "" << "\"\"";
    }
    void execArgumentIsQuotedAndEscaped()
    {
        QFETCH(QString, argument);
        QFETCH(QString, inFile);
        QCOMPARE(XdgAutostartEntry::execArgument(argument), inFile);
    }

    void writesAndRemovesTheEntry()
    {
        SettingsFixture home;
        XdgAutostartEntry entry(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"),
                                {QStringLiteral("/opt/My Apps/parlanscribe")}, QStringLiteral("parlanscribe"));
        QCOMPARE(entry.path(), home.autostartFile());
        QVERIFY(entry.setEnabled(true));
        QFile file(home.autostartFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        for (const char* line : {"Type=Application", "Name=Parlanscribe", "Exec=\"/opt/My Apps/parlanscribe\"", "Icon=parlanscribe"})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
        // Enabling again rewrites it whole; disabling twice is no error.
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(home.autostartFile()));
        QVERIFY(entry.setEnabled(false));
    }

    // Made so that root, too, cannot write: a file where the folder belongs, a folder where the
    // entry belongs.
    void failuresLeaveTheDiskAsItWas_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<int>("kind");
        QTest::newRow("folder is a file") << true << int(AutostartError::Kind::WriteFailed);
        QTest::newRow("entry is a folder") << false << int(AutostartError::Kind::RemoveFailed);
    }
    void failuresLeaveTheDiskAsItWas()
    {
        QFETCH(bool, enable);
        QFETCH(int, kind);
        SettingsFixture home;
        QVERIFY(QDir().mkpath(home.configHome()));
        if (enable) {
            QFile blocker(home.configHome() + QStringLiteral("/autostart"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(home.autostartFile() + QStringLiteral("/inside")));
        }
        XdgAutostartEntry entry(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"), {QStringLiteral("/usr/bin/parlanscribe")}, {});
        const Result<void, AutostartError> changed = entry.setEnabled(enable);
        QVERIFY(!changed);
        QCOMPARE(int(changed.error().kind), kind);
        QVERIFY(!changed.error().detail.isEmpty());
        QCOMPARE(QFileInfo(home.configHome() + QStringLiteral("/autostart")).isFile(), enable);
        QCOMPARE(QFileInfo(home.autostartFile()).isDir(), !enable);
    }

    // A path that is not UTF-8 cannot stand in a Desktop Entry file: written with the replacement
    // character in its place, the entry would start nothing (or lie in a folder nobody reads). A
    // program path holding "%" can be written, but the session never finds that program.
    void pathsTheEntryCannotHoldAreRefused_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("configFolder");  // under the fixture's config folder
        QTest::addColumn<QString>("refusal");
        QTest::newRow("program") << QByteArray("/opt/caf\xe9/parlanscribe") << QByteArray() << "not valid UTF-8";
        QTest::newRow("config folder") << QByteArray("/usr/bin/parlanscribe") << QByteArray("/caf\xe9") << "not valid UTF-8";
        QTest::newRow("percent in program") << QByteArray("/opt/100%/parlanscribe") << QByteArray() << "/opt/100%/parlanscribe: a path holding %";
    }
    void pathsTheEntryCannotHoldAreRefused()
    {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, configFolder);
        QFETCH(QString, refusal);
        SettingsFixture home;
        QVERIFY(QDir().mkpath(home.configHome()));
        if (!configFolder.isEmpty()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.configHome()) + configFolder);
        XdgAutostartEntry entry(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"), {QFile::decodeName(program)}, {});
        const Result<void, AutostartError> changed = entry.setEnabled(true);
        QVERIFY(!changed);
        QCOMPARE(changed.error().kind, AutostartError::Kind::WriteFailed);
        QVERIFY2(changed.error().detail.contains(refusal), qPrintable(changed.error().detail));
        // Neither under the folder's own bytes nor under their decoded form.
        const QByteArray raw = QFile::encodeName(home.configHome()) + configFolder + "/autostart/parlanscribe.desktop";
        QVERIFY(::access(raw.constData(), F_OK) != 0);
        QDirIterator written(home.configHome(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!written.hasNext());
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "AutostartEntryTest.moc"
