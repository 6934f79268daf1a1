/*
 * Checks the application state object: what it holds at the start, when it notifies, and how it
 * saves settings. Each test that builds a state first makes a temporary home, because the state
 * reads the settings file as it is constructed. Signal spies count the notifications. Saves finish
 * after the call that asked for them, so the tests wait for savesSettled or for saveFailed before
 * they look at the file.
 */
#include "model/AppState.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "support/FileSizeLimit.h"
#include "support/StallingShare.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

// Qt Test runs the private slots as tests. A slot ending in "_data" is not a test itself but fills
// the table of rows for the slot with the same name.
class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so that status texts do not depend on the language of the
    // machine.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void startsWithInitialValues()
    {
        // The fresh home holds no settings file, which is why the settings below must equal a
        // default UserSettings.
        TempHome home;
        const AppState state;
        QVERIFY(state.pipelineStatus() == PipelineStatus::idle());
        QVERIFY(state.currentTranscription().isEmpty() && state.confirmedText().isEmpty() && state.pendingText().isEmpty());
        QCOMPARE(state.audioLevel(), 0.0f);
        QCOMPARE(state.retranscriptionProgress(), 0.0);
        QCOMPARE(state.modelDownloadProgress(), 0.0);
        QCOMPARE(state.llmDownloadProgress(), 0.0);
        QVERIFY(!state.lastError() && !state.llmDownloadError());
        QVERIFY(!state.isModelLoaded() && !state.isLLMDownloading() && !state.isLLMDownloaded());
        QVERIFY(state.downloadedLLMModelIds().isEmpty());
        QVERIFY(state.settings() == UserSettings());
        QVERIFY(state.selectedSettingsTab() == SettingsTab::General);
        QCOMPARE(state.statusText(), L10n::text("status.idle"));
    }

    void loadsTheSettingsFile()
    {
        TempHome home;
        UserSettings stored;
        stored.language = TranscriptionLanguage::Spanish;
        stored.hasCompletedOnboarding = true;
        // Must be written before the state is built: the test expects the constructor to pick the
        // file up, with no further call.
        QVERIFY(stored.save());
        const AppState state;
        QVERIFY(state.settings() == stored);
    }

    void failedSettingsSaveKeepsTheFileAndSaysSo()
    {
        TempHome home;
        // With this mask a file created with the usual mode 0666 would end up as 0644. The check
        // for 0600 below therefore shows that the save restricts the file itself. The mask belongs
        // to the whole process, so it stays in place until the save has settled.
        const mode_t previous = ::umask(022);
        AppState state;
        state.saveSettings();
        QTRY_VERIFY(state.savesSettled());
        ::umask(previous);
        const QString path = UserSettings::fileURL();
        // Qt reports the rights of the owner and of the current user separately. For a file of
        // one's own with mode 0600 both pairs are set, and group and others have none.
        QCOMPARE(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QByteArray before = TestFiles::read(path);

        QSignalSpy failed(&state, &AppState::saveFailed);
        // Changes the settings in memory only; the save is asked for separately below, once the
        // size limit is in force.
        state.updateSettings([](UserSettings& settings) { settings.dictionary.promptTerms.append(QString(4000, QLatin1Char('t'))); });
        {
            // The limit leaves 16 bytes over the present size, while the new term adds 4000
            // characters, so the write must fail. The wait for the signal is inside the block
            // because the limit ends with it, and a write after that would succeed.
            FileSizeLimit limit(before.size() + 16);
            state.saveSettings();
            QTRY_COMPARE(failed.count(), 1);
        }
        // The old content must be there byte for byte: a failed save may not leave a truncated or
        // half-written file.
        QCOMPARE(TestFiles::read(path), before);
        QCOMPARE(failed[0][0].toString(), QStringLiteral("settings.json"));
        QCOMPARE(failed[0][1].toString(), QString::fromLocal8Bit(std::strerror(EFBIG)));  // the system's reason, not a guess
        // The failed save does not roll back the change in memory.
        QCOMPARE(state.settings().dictionary.promptTerms.size(), 1);
    }

    // The change is in force and notified either way; the file takes it, or keeps what it had and
    // the failure is told.
    void changeSettingsAppliesSavesAndTellsAFailure_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("saved") << false;
        QTest::newRow("diskFull") << true;
    }
    void changeSettingsAppliesSavesAndTellsAFailure()
    {
        QFETCH(bool, diskFull);
        TempHome home;
        AppState state;
        state.saveSettings();
        QTRY_VERIFY(state.savesSettled());
        // Read back after a first settled save, so that the diskFull row has a real file to
        // preserve and to measure the limit from.
        const UserSettings before = UserSettings::load();
        QSignalSpy changed(&state, &AppState::settingsChanged);
        QSignalSpy failed(&state, &AppState::saveFailed);
        {
            // Left empty in the "saved" row, so one body serves both rows. When the block ends the
            // limit is lifted again.
            std::optional<FileSizeLimit> limit;
            if (diskFull) limit.emplace(TestFiles::read(UserSettings::fileURL()).size() + 16);
            state.changeSettings([](UserSettings& settings) {
                settings.language = TranscriptionLanguage::Spanish;
                settings.dictionary.promptTerms.append(QString(4000, QLatin1Char('t')));
            });
            // Checked without waiting: the new value and its notification must be there when
            // changeSettings returns, whatever becomes of the save.
            QCOMPARE(changed.count(), 1);
            QVERIFY(state.settings().language == TranscriptionLanguage::Spanish);
            // Waits inside the block, so that the write is tried while the limit still holds.
            QTRY_VERIFY(state.savesSettled());
        }
        // The failure may be delivered after the saves have settled, hence another wait rather
        // than a plain comparison.
        QTRY_COMPARE(failed.count(), diskFull ? 1 : 0);
        // Compares what a fresh load finds: the new settings in the "saved" row, those from before
        // the change in the "diskFull" row.
        QVERIFY(UserSettings::load() == (diskFull ? before : state.settings()));
    }

    // The data folder on a share that stops answering: changes return at once and are saved in
    // order once it answers; an end while a save waits gives it up after its bound and says so.
    void savesOnAStalledShareHoldNoCallerAndKeepTheirOrder()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        const QString backing = home.filePath(QStringLiteral("backing"));
        const QString mountPoint = home.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(backing) && QDir().mkpath(mountPoint));
        StallingShare share(mountPoint, backing);
        QVERIFY(share.mounted());
        // Must be set after the share is mounted and before the state is built, so that its
        // settings file lies on the share.
        qputenv("XDG_DATA_HOME", QFile::encodeName(mountPoint));  // TempHome puts the old one back
        // The test looks at the file through the backing folder, since a look through the mount
        // point could itself hang while the share is stalled.
        const QString file = backing + QStringLiteral("/Parlanscribe/settings.json");
        // Held by pointer so that the test can destroy the state at a chosen moment, while the
        // share is stalled.
        auto state = std::make_unique<AppState>();

        QVERIFY(share.stall());
        // Two different values in a row make the order visible: the file must end with "en". If
        // the saves were swapped, it would end with "es".
        for (const TranscriptionLanguage language : {TranscriptionLanguage::Spanish, TranscriptionLanguage::English})
            state->changeSettings([language](UserSettings& settings) { settings.language = language; });
        QVERIFY(!state->savesSettled());
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(share.answer());
        QTRY_VERIFY_WITH_TIMEOUT(state->savesSettled(), 10000);
        QVERIFY(TestFiles::read(file).contains("\"language\":\"en\""));

        QVERIFY(share.stall());
        state->changeSettings([](UserSettings& settings) { settings.language = TranscriptionLanguage::Spanish; });
        // Must be in place before the state is destroyed, because the message is expected from its
        // destructor.
        Log::Capture capture;
        // The share is still stalled here, so this line returns only if the destructor stops
        // waiting for the pending save.
        state.reset();
        QVERIFY(capture.contains(QStringLiteral("not written: settings.json")));
        // Lets the share answer again before it is torn down at the end of the test.
        QVERIFY(share.answer());
    }

    void storesNotifyOnlyWhenTheValueDiffers_data()
    {
        // Each row names a property and a value that differs from its initial one. The value must
        // have the property's exact type, as the test compares the types: audioLevel takes a
        // float, 0.25f, while the progress values are doubles.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("other");
        UserSettings otherSettings;
        otherSettings.insertionMode = InsertionMode::AutoInsert;
        QTest::newRow("pipelineStatus") << QByteArray("pipelineStatus") << QVariant::fromValue(PipelineStatus::recording());
        QTest::newRow("currentTranscription") << QByteArray("currentTranscription") << QVariant(QStringLiteral("a b"));
        QTest::newRow("confirmedText") << QByteArray("confirmedText") << QVariant(QStringLiteral("a"));
        QTest::newRow("pendingText") << QByteArray("pendingText") << QVariant(QStringLiteral("b"));
        QTest::newRow("audioLevel") << QByteArray("audioLevel") << QVariant(0.25f);
        QTest::newRow("retranscriptionProgress") << QByteArray("retranscriptionProgress") << QVariant(0.5);
        QTest::newRow("lastError") << QByteArray("lastError")
                                   << QVariant::fromValue(std::optional(AppError(AppError::Kind::ModelNotLoaded)));
        QTest::newRow("isModelLoaded") << QByteArray("isModelLoaded") << QVariant(true);
        QTest::newRow("modelDownloadProgress") << QByteArray("modelDownloadProgress") << QVariant(0.1);
        QTest::newRow("isModelDownloading") << QByteArray("isModelDownloading") << QVariant(true);
        QTest::newRow("modelFileState") << QByteArray("modelFileState") << QVariant::fromValue(ModelFileState::Verified);
        QTest::newRow("settings") << QByteArray("settings") << QVariant::fromValue(otherSettings);
        QTest::newRow("llmDownloadProgress") << QByteArray("llmDownloadProgress") << QVariant(1.0);
        QTest::newRow("isLLMDownloading") << QByteArray("isLLMDownloading") << QVariant(true);
        QTest::newRow("isLLMDownloaded") << QByteArray("isLLMDownloaded") << QVariant(true);
        // An optional that holds a string, whatever its text, differs from one that holds nothing,
        // so this write must notify.
        QTest::newRow("llmDownloadError") << QByteArray("llmDownloadError")
                                          << QVariant::fromValue(std::optional(QString()));
        QTest::newRow("downloadedLLMModelIds") << QByteArray("downloadedLLMModelIds")
                                               << QVariant::fromValue(QSet<QString>{QStringLiteral("qwen3-4b-q4km")});
        QTest::newRow("selectedSettingsTab") << QByteArray("selectedSettingsTab") << QVariant::fromValue(SettingsTab::Tts);
    }

    void storesNotifyOnlyWhenTheValueDiffers()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, other);
        TempHome home;
        AppState state;
        // An unknown name gives index -1 and an invalid property, which the next check catches. A
        // misspelt row therefore fails instead of passing unnoticed.
        const QMetaProperty meta = state.metaObject()->property(state.metaObject()->indexOfProperty(property));
        QVERIFY(meta.isValid() && meta.hasNotifySignal());
        // Equal types rule out a conversion by QVariant during the write, which could change the
        // value being compared.
        QCOMPARE(meta.metaType(), other.metaType());
        QSignalSpy changed(&state, meta.notifySignal());

        // Writes the current value back, which must leave the count at 0. The new value then
        // raises it to 1, and the same value written again must leave it there.
        QVERIFY(meta.write(&state, meta.read(&state)));
        QCOMPARE(changed.count(), 0);
        QVERIFY(meta.write(&state, other));
        QCOMPARE(changed.count(), 1);
        QVERIFY(meta.write(&state, other));
        QCOMPARE(changed.count(), 1);
    }

    void errorStatusesCompareByPayload()
    {
        TempHome home;
        AppState state;
        state.setPipelineStatus(PipelineStatus::error(AppError::modelNotFound(QStringLiteral("a"))));
        QSignalSpy changed(&state, &AppState::pipelineStatusChanged);
        // Builds a second error with the same payload. A comparison by identity would notify here;
        // a comparison by kind alone would miss the change from "a" to "b" below.
        state.setPipelineStatus(PipelineStatus::error(AppError::modelNotFound(QStringLiteral("a"))));
        QCOMPARE(changed.count(), 0);
        state.setPipelineStatus(PipelineStatus::error(AppError::modelNotFound(QStringLiteral("b"))));
        QCOMPARE(changed.count(), 1);
        QVERIFY(state.statusText().contains(QStringLiteral("b")));
        QVERIFY(!state.isActive());
    }

    void derivedValuesFollowTheStatus()
    {
        TempHome home;
        AppState state;
        const QMetaObject* meta = state.metaObject();
        // These two properties are computed from the pipeline status and must name its signal as
        // their own. Otherwise whatever is bound to them would not be told of a new status.
        const QMetaMethod statusChanged = QMetaMethod::fromSignal(&AppState::pipelineStatusChanged);
        QCOMPARE(meta->property(meta->indexOfProperty("isActive")).notifySignal(), statusChanged);
        QCOMPARE(meta->property(meta->indexOfProperty("statusText")).notifySignal(), statusChanged);

        QSignalSpy changed(&state, &AppState::pipelineStatusChanged);
        state.setPipelineStatus(PipelineStatus::recording());
        QCOMPARE(changed.count(), 1);
        QVERIFY(state.isActive());
        QCOMPARE(state.statusText(), L10n::text("status.recording"));
        // Being busy is not the same as not being idle: recording counts as active, inserting does
        // not.
        state.setPipelineStatus(PipelineStatus::inserting());
        QVERIFY(!state.isActive());
    }

    void changesInsideTheSettingsAlwaysNotify()
    {
        TempHome home;
        AppState state;
        QSignalSpy changed(&state, &AppState::settingsChanged);
        // Replacing the settings as a whole compares first, so an equal value stays silent.
        state.setSettings(UserSettings());
        QCOMPARE(changed.count(), 0);
        // A change made in place notifies even when it alters nothing, unlike setSettings above.
        // The spy's count is cumulative: 0, then 1 here, then 2 after the next change.
        state.updateSettings([](UserSettings& s) { s.language = s.language; });
        QCOMPARE(changed.count(), 1);
        state.updateSettings([](UserSettings& s) { s.language = TranscriptionLanguage::English; });
        QCOMPARE(changed.count(), 2);
        QVERIFY(state.settings().language == TranscriptionLanguage::English);
        // Nothing is saved by the state itself.
        QVERIFY(!QFile::exists(UserSettings::fileURL()));
    }

    void setsCompareByContent()
    {
        TempHome home;
        AppState state;
        QSet<QString> first;
        first << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("c");
        state.setDownloadedLLMModelIds(first);
        // Created after the first set is stored, so that it counts only what the reordered set
        // causes.
        QSignalSpy changed(&state, &AppState::downloadedLLMModelIdsChanged);
        QSet<QString> reordered;
        // The same three ids inserted in another order. The order in which a QSet is walked is not
        // defined, so only membership may decide whether the value differs.
        reordered << QStringLiteral("c") << QStringLiteral("a") << QStringLiteral("b");
        state.setDownloadedLLMModelIds(reordered);
        QCOMPARE(changed.count(), 0);
    }
};

// Starts a core application without a GUI, so no display is needed, yet there is an event loop for
// the waits and the signals that arrive later.
QTEST_GUILESS_MAIN(AppStateTest)
#include "AppStateTest.moc"
