// The general tab with the real AppState, settings file, history store and login entry on
// temporary folders, driven by object names.
#include "SettingsFixture.h"
#include "dictation/HotkeyManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/session/DesktopSession.h"
#include "base/L10n.h"
#include "support/TestFiles.h"
#include "windows/settings/GeneralSettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

// Drives a GeneralSettingsTab with simulated clicks and key presses, then compares its labels and
// buttons with the settings file, the history store and the login entry on disk. init() builds a
// new home, state, history, entry and tab for each test row and cleanup() takes them down again,
// so no row sees what another one stored. The session and the hotkey manager are shared by all
// rows. Widgets are fetched through child() from the current tab, so a pointer to one must not be
// kept once m_tab is replaced.
class GeneralSettingsTabTest : public QObject {
    Q_OBJECT
private slots:
    // The tests compare literal English texts such as "Transcriptions stored: 0", so the language
    // is fixed once, before any tab is built.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // Qt Test calls this before every test function and again for each data row. The fixture comes
    // first because it redirects the folders: an AppState reads the settings file when it is
    // built, so one made earlier would start from the user's own settings.
    void init()
    {
        m_home = std::make_unique<SettingsFixture>();
        m_state = std::make_unique<AppState>();
        m_history = std::make_unique<TranscriptionHistoryManager>();
        m_autostart = std::make_unique<XdgAutostartEntry>(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"),
                                                          QStringList{QStringLiteral("/usr/bin/parlanscribe")}, QString());
        // One test object serves all rows, so ids collected by an earlier row are dropped here.
        m_opened.clear();
        m_tab = std::make_unique<GeneralSettingsTab>(*m_state, *m_history, *m_autostart, m_hotkeys,
                                                     [this](const QString& id) { m_opened << id; });
        m_tab->resize(540, 500);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    // Runs after each row, also when a check in it failed. The tab goes first because it was built
    // on the objects below it; the home goes last, so that its folders and XDG_CONFIG_HOME stay in
    // place until nothing uses them.
    void cleanup()
    {
        m_tab.reset();
        m_autostart.reset();
        m_history.reset();
        m_state.reset();
        m_home.reset();
    }

    void hotkeyText_data()
    {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("text");
        // 768 is 0x300, two bits that show as Ctrl and Shift. 0x1B00 in the next row is 0x300 plus
        // 0x1800, whose two further bits add Super and Alt. The order in the text is fixed: Super,
        // Ctrl, Alt, Shift, then the key.
        QTest::newRow("default") << qint64(49) << qint64(768) << "Ctrl+Shift+Space";
        QTest::newRow("all four") << qint64(36) << qint64(0x1B00) << "Super+Ctrl+Alt+Shift+Return";
        QTest::newRow("escape alone") << qint64(53) << qint64(0) << "Esc";
        // A key code without a name still gives a readable text, made from the number itself.
        QTest::newRow("unknown key") << qint64(200) << qint64(768) << "Ctrl+Shift+key 200";
    }
    void hotkeyText()
    {
        QFETCH(qint64, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(QString, text);
        // The tab is already open, and the label is compared without a wait, so the badge has to
        // follow the change before updateSettings() returns.
        m_state->updateSettings([&](UserSettings& s) { s.hotkey = HotkeyConfig{keyCode, modifiers}; });
        QCOMPARE(child<QLabel>("hotkeyBadge")->text(), text);
    }

    void defaults()
    {
        // Index 2 is copyOnly, as the rows of the insertion mode test below pair them.
        QCOMPARE(child<QComboBox>("insertionMode")->currentIndex(), 2);
        QCOMPARE(child<QLabel>("insertionModeDescription")->text(), L10n::text("insertionMode.copyOnly.description"));
        QVERIFY(child<QCheckBox>("showFloatingIndicator")->isChecked());
        QVERIFY(!child<QCheckBox>("launchAtLogin")->isChecked());
        QVERIFY(!child<QLabel>("launchAtLoginError")->isVisible());
        QVERIFY(!QFile::exists(m_home->settingsFile()));  // showing the tab writes nothing
    }

    void choosingAnInsertionModeSavesItAndItsDescription_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stored");
        QTest::newRow("autoInsert") << 0 << "autoInsert";
        QTest::newRow("insertOnButton") << 1 << "insertOnButton";
        QTest::newRow("copyOnly") << 2 << "copyOnly";
    }
    // A new state starts at index 2, so choosing copyOnly directly would change nothing. For that
    // row Home goes to 0 and two Down keys return to 2; for row 0, End stays at or goes to 2 and
    // two Up keys reach 0.
    void choosingAnInsertionModeSavesItAndItsDescription()
    {
        QFETCH(int, index);
        QFETCH(QString, stored);
        auto* picker = child<QComboBox>("insertionMode");
        picker->setFocus();
        // Away from the mode first, so that every row is a real change.
        QTest::keyClick(picker, index == 0 ? Qt::Key_End : Qt::Key_Home);
        while (picker->currentIndex() != index) QTest::keyClick(picker, index > picker->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        // stored() waits for the saves the state has begun, so the file is not read before the new
        // value is in it.
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("insertionMode")).toString(), stored);
        QCOMPARE(child<QLabel>("insertionModeDescription")->text(),
                 L10n::text(QStringLiteral("insertionMode.%1.description").arg(stored).toLatin1().constData()));
    }

    void indicatorSwitchSaves()
    {
        // Without a point QTest clicks the middle of the widget; (6, 6) aims at the corner where
        // the box itself is drawn.
        QTest::mouseClick(child<QCheckBox>("showFloatingIndicator"), Qt::LeftButton, {}, QPoint(6, 6));
        QVERIFY(!m_state->settings().showFloatingIndicator);
        // The fallback is true, so a missing key fails the comparison: false must really have been
        // written.
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("showFloatingIndicator")).toBool(true), false);
    }

    void historyCountAndButtonsFollowTheStore()
    {
        QCOMPARE(child<QLabel>("historyCount")->text(), QStringLiteral("Transcriptions stored: 0"));
        QVERIFY(!child<QPushButton>("historyView")->isEnabled());
        QVERIFY(!child<QPushButton>("historyClearAll")->isEnabled());
        m_history->addRecord(QStringLiteral("one dictation"), QStringLiteral("en"), TranscriptionSource::Microphone);
        QCOMPARE(child<QLabel>("historyCount")->text(), QStringLiteral("Transcriptions stored: 1"));
        QVERIFY(child<QPushButton>("historyView")->isEnabled());
        QVERIFY(child<QPushButton>("historyClearAll")->isEnabled());
        QTest::mouseClick(child<QPushButton>("historyView"), Qt::LeftButton);
        // The View button only reports the id "history" to the callback given in init(); no window
        // is opened here.
        QCOMPARE(m_opened, QStringList{QStringLiteral("history")});
    }

    // Damaged copies of the history file kept aside are cleared with it: Clear is offered for them
    // alone, until they are gone.
    void clearIsOfferedForDamagedCopiesAlone()
    {
        const QString path = TranscriptionHistoryManager::historyFileURL();
        // The copy lies next to the history file and holds JSON that breaks off after two
        // characters.
        QVERIFY(TestFiles::write(path + QStringLiteral(".invalid-20240101T000000Z"), "[{"));
        // The tab was built on the old history object, so it must go before that object is
        // replaced. The new history is made with read() after the copy was written, so that it can
        // find it.
        m_tab.reset();
        m_history = std::make_unique<TranscriptionHistoryManager>(TranscriptionHistoryManager::read());
        m_tab = std::make_unique<GeneralSettingsTab>(*m_state, *m_history, *m_autostart, m_hotkeys, [](const QString&) {});
        m_tab->show();
        QVERIFY(!child<QPushButton>("historyView")->isEnabled());
        QVERIFY(child<QPushButton>("historyClearAll")->isEnabled());
        QTest::mouseClick(child<QPushButton>("historyClearAll"), Qt::LeftButton);
        // The box is found right after the click returned, so the tab must open it without
        // blocking in an event loop of its own. It is a child of the tab.
        QMessageBox* box = m_tab->findChild<QMessageBox*>(QStringLiteral("clearHistoryConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), L10n::text("settings.history.clearConfirmQuestion.withCopies"));
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("clearHistoryConfirm")), Qt::LeftButton);
        // Polled, because the button may go off only after the click has returned.
        QTRY_VERIFY(!child<QPushButton>("historyClearAll")->isEnabled());
        QVERIFY(QDir(QFileInfo(path).path()).entryList({QStringLiteral("history.json.invalid-*")}, QDir::Files).isEmpty());
    }

    void clearingAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("left");
        // The answer is the object name of the button to press; the number is how many of the two
        // records remain.
        QTest::newRow("confirm") << "clearHistoryConfirm" << 0;
        QTest::newRow("cancel") << "clearHistoryCancel" << 2;
    }
    void clearingAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, left);
        m_history->addRecord(QStringLiteral("one"), std::nullopt, TranscriptionSource::Microphone);
        m_history->addRecord(QStringLiteral("two"), std::nullopt, TranscriptionSource::File);
        QTest::mouseClick(child<QPushButton>("historyClearAll"), Qt::LeftButton);
        QMessageBox* box = m_tab->findChild<QMessageBox*>(QStringLiteral("clearHistoryConfirmation"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(m_history->records().size(), 2);  // nothing before the answer
        QTest::mouseClick(box->findChild<QPushButton*>(answer), Qt::LeftButton);
        QCOMPARE(m_history->records().size(), left);
        // Closing is not enough: the box must be deleted, or a later lookup by name could find the
        // old one. Deletion may need the event loop, hence the polling.
        QTRY_VERIFY(!m_tab->findChild<QMessageBox*>(QStringLiteral("clearHistoryConfirmation")));
        QCOMPARE(child<QLabel>("historyCount")->text(), QStringLiteral("Transcriptions stored: %1").arg(left));
    }

    void launchAtLoginWritesAndRemovesTheEntry()
    {
        auto* toggle = child<QCheckBox>("launchAtLogin");
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, 6));
        QVERIFY(toggle->isChecked());
        QVERIFY(QFile::exists(m_home->autostartFile()));
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("launchAtLogin")).toBool(), true);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, 6));
        QVERIFY(!toggle->isChecked());
        QVERIFY(!QFile::exists(m_home->autostartFile()));
        QCOMPARE(m_home->stored(*m_state).value(QStringLiteral("launchAtLogin")).toBool(true), false);
    }

    // An autostart folder that cannot be made: the reason in red, the switch and the settings
    // file as they were; the next change that works takes the text away.
    void refusedLaunchAtLoginShowsWhyAndChangesNothing()
    {
        // The config folder is made first so that a plain file can take the name "autostart"
        // inside it; a folder of that name can then not be created.
        QVERIFY(QDir().mkpath(m_home->configHome()));
        QFile blocker(m_home->configHome() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto* toggle = child<QCheckBox>("launchAtLogin");
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, 6));
        // The click itself checks the box, so the tab has to set it back after the entry refused.
        QVERIFY(!toggle->isChecked());
        QVERIFY(!m_state->settings().launchAtLogin);
        QVERIFY(!QFile::exists(m_home->settingsFile()));
        auto* error = child<QLabel>("launchAtLoginError");
        QVERIFY(error->isVisible());
        QVERIFY(error->text().startsWith(QStringLiteral("Could not change the login item: ")));
        QVERIFY(error->text().contains(QStringLiteral("autostart")));
        // Red on the light test theme: far more red than green or blue.
        const QColor color = error->palette().color(QPalette::WindowText);
        // With red 200 and green and blue 40 each this holds, as 200 is more than 80; a grey, with
        // three equal parts, fails.
        QVERIFY(color.red() > 2 * color.green() && color.red() > 2 * color.blue());

        // With the blocking file gone, the same click on the same switch can succeed.
        QVERIFY(QFile::remove(m_home->configHome() + QStringLiteral("/autostart")));
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, 6));
        QVERIFY(toggle->isChecked());
        QVERIFY(!error->isVisible());
        QVERIFY(QFile::exists(m_home->autostartFile()));
    }

private:
    // namedChild() ends the program when the name is missing, so callers use the result without a
    // null check. Boxes that may rightly be absent are looked up with findChild() instead.
    template <typename T>
    T* child(const char* name) const
    {
        return namedChild<T>(m_tab.get(), name);
    }

    std::unique_ptr<SettingsFixture> m_home;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TranscriptionHistoryManager> m_history;
    std::unique_ptr<XdgAutostartEntry> m_autostart;
    // The session's own key names, as the menu shows them.
    std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    // Built from *m_session, so it must stay declared after it: members are initialised in order
    // of declaration.
    HotkeyManager m_hotkeys{HotkeyConfig{}, *m_session};
    std::unique_ptr<GeneralSettingsTab> m_tab;
    QStringList m_opened;
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(GeneralSettingsTabTest)
#include "GeneralSettingsTabTest.moc"
