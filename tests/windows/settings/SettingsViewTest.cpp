// The settings window: its tabs bound to AppState::selectedSettingsTab both ways, its fixed size,
// its appear action, and the way in through the application's "settings" scene, with the general
// tab opening the "history" scene.
#include "SettingsFixture.h"
#include "app/ParlanscribeApp.h"
#include "dictation/HotkeyManager.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/session/DesktopSession.h"
#include "base/L10n.h"
#include "speech/TextToSpeechService.h"
#include "windows/speech/SpeechWindows.h"
#include "windows/speech/TextToSpeechSettingsTab.h"
#include "windows/settings/AboutTab.h"
#include "windows/settings/GeneralSettingsTab.h"
#include "windows/settings/SettingsView.h"
#include "windows/settings/SettingsWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

// Builds a real settings window over the application's state and drives it from both ends: by
// clicking tab buttons and by writing AppState. The outcome is read back from the page the stacked
// widget shows, so a selection that reaches the state but not the screen is caught. init() makes
// the state objects and cleanup() drops them, while the window waits for make(), which lets a test
// write state before the window exists. The last test leaves that path and reaches the window
// through a whole ParlanscribeApp with services of its own.
class SettingsViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void init()
    {
        // The fixture is made first and dropped last, so the state, history and update objects
        // live wholly inside its lifetime.
        m_home = std::make_unique<SettingsFixture>();
        m_state = std::make_unique<AppState>();
        m_history = std::make_unique<TranscriptionHistoryManager>();
        m_updates = std::make_unique<UpdateManager>(QUrl(), QStringLiteral("0.1.0"));
        m_appeared = 0;
    }

    void cleanup()
    {
        // The window was built over the state, history and update objects, so it has to go before
        // them.
        m_view.reset();
        m_updates.reset();
        m_history.reset();
        m_state.reset();
        m_home.reset();
    }

    void opensOnTheTabChosenLast()
    {
        make();
        QCOMPARE(shown(), SettingsTab::General);
        QVERIFY(qobject_cast<GeneralSettingsTab*>(currentPage()));
        QTest::mouseClick(m_view->tabButton(SettingsTab::Dictionary), Qt::LeftButton);
        QCOMPARE(m_state->selectedSettingsTab(), SettingsTab::Dictionary);
        QVERIFY(!QFile::exists(m_home->settingsFile()));  // switching tabs saves nothing
        m_view->close();
        m_view->show();
        QCOMPARE(shown(), SettingsTab::Dictionary);
        // One appearance comes from the show() in make() and one from the second show(), so the
        // action runs for each showing and not once for each window.
        QCOMPARE(m_appeared, 2);
        // A new window, as after the window was let go, also opens there.
        make();
        // The old window is destroyed and nothing was saved, so the tab can only have come from
        // the field held in m_state.
        QCOMPARE(shown(), SettingsTab::Dictionary);
    }

    void writtenFieldSelectsTheTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("general") << int(SettingsTab::General);
        QTest::newRow("transcription") << int(SettingsTab::Transcription);
        QTest::newRow("dictionary") << int(SettingsTab::Dictionary);
        QTest::newRow("tts") << int(SettingsTab::Tts);
        QTest::newRow("about") << int(SettingsTab::About);
    }
    void writtenFieldSelectsTheTab()
    {
        QFETCH(int, tab);
        // Written before the window is built, so this covers the value read at construction. The
        // click tests cover the other direction.
        m_state->setSelectedSettingsTab(SettingsTab(tab));
        make();
        QCOMPARE(shown(), SettingsTab(tab));
        // The checked button and the visible page are separate pieces of state, so both are
        // compared with the field.
        QVERIFY(m_view->tabButton(SettingsTab(tab))->isChecked());
        QCOMPARE(m_view->size(), QSize(SettingsView::kWidth, SettingsView::kHeight));
        if (SettingsTab(tab) == SettingsTab::Tts) QVERIFY(qobject_cast<TextToSpeechSettingsTab*>(currentPage()));
        if (SettingsTab(tab) == SettingsTab::About) QVERIFY(qobject_cast<AboutTab*>(currentPage()));
        // The dictionary page is the plain widget handed in by make(), so it is told by its object
        // name and not by its class.
        if (SettingsTab(tab) == SettingsTab::Dictionary) QCOMPARE(currentPage()->objectName(), QStringLiteral("dictionaryEditor"));
    }

    void clickingEveryTabKeepsTheSize()
    {
        make();
        for (SettingsTab tab : allCases<SettingsTab>()) {
            QTest::mouseClick(m_view->tabButton(tab), Qt::LeftButton);
            QCOMPARE(m_state->selectedSettingsTab(), tab);
            QCOMPARE(shown(), tab);
            // Compared after each click, because a page with a larger size hint could stretch the
            // window only once it is shown.
            QCOMPARE(m_view->size(), QSize(SettingsView::kWidth, SettingsView::kHeight));
        }
    }

    void speaksTheCatalogueLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tab");
        QTest::newRow("en") << "en" << "Transcription";
        QTest::newRow("ru") << "ru" << "Распознавание";
        QTest::newRow("es") << "es" << "Transcripción";
    }
    void speaksTheCatalogueLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, tab);
        L10n::install(QLocale(language));
        make();
        // English comes back before the check, since a failing QCOMPARE leaves the function at
        // once and would hand the language on to later tests. It also means the button has to keep
        // the text it was given when it was built.
        L10n::install(QLocale(QLocale::English));
        QCOMPARE(m_view->tabButton(SettingsTab::Transcription)->text(), tab);
    }

    // Faded and coloured texts are drawn from the palette in force, also after it changes.
    void followsTheDesktopTheme()
    {
        make();
        auto* footer = m_view->findChild<QLabel*>(QStringLiteral("insertionModeDescription"));
        // This label is on a page that is not showing while the general tab is open. findChild
        // searches hidden widgets too, so no tab has to be switched.
        auto* error = m_view->findChild<QLabel*>(QStringLiteral("llmDownloadError"));
        const QPalette light = QApplication::palette();
        QVERIFY(footer->palette().color(QPalette::WindowText).lightnessF() < 0.5);
        const QColor lightRed = error->palette().color(QPalette::WindowText);
        // Starts as a copy of the light palette, so only the window and text colours differ
        // between the two readings.
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
        dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
        QApplication::setPalette(dark);
        QTRY_VERIFY(footer->palette().color(QPalette::WindowText).lightnessF() > 0.5);
        // Read once the footer has turned light, which shows that the palette change has reached
        // the window.
        const QColor darkRed = error->palette().color(QPalette::WindowText);
        // The palette belongs to the whole application, so it is put back before the two checks on
        // the red, either of which may leave the function.
        QApplication::setPalette(light);
        QVERIFY(darkRed.lightnessF() > lightRed.lightnessF());
        // Lighter alone would also pass for grey. With a red part of 200, the blue part has to
        // stay under 100.
        QVERIFY(darkRed.red() > 2 * darkRed.blue());
        QTRY_VERIFY(footer->palette().color(QPalette::WindowText).lightnessF() < 0.5);
    }

    // The way the menu and the launcher window go: the application's "settings" scene.
    void openedByTheSettingsSceneAndOpensHistory()
    {
        ParlanscribeApp app(AppServices::StoredData{});
        QStringList opened;
        // The scene gets a factory that notes its own call, so the test sees which window was
        // asked for without building the real one.
        app.windows().registerWindow(QStringLiteral("history"), [&opened] {
            opened << QStringLiteral("history");
            return new QWidget;
        });
        app.windows().openAndBringToFront(QStringLiteral("settings"));
        SettingsView* view = nullptr;
        // Nothing is taken from openAndBringToFront(), so the window is looked up among the
        // application's top-level widgets.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SettingsView*>(window)) view = found;
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->objectName(), QStringLiteral("settings"));
        app.services().historyManager().addRecord(QStringLiteral("text"), std::nullopt, TranscriptionSource::Microphone);
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("historyView")), Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("history")});
        // m_view does not hold this window and cleanup() would not reach it. It goes here, while
        // app and the services behind it are still alive.
        delete view;
    }

private:
    // Replaces any earlier window with a new one over the current state, and returns once it is
    // exposed. A failed wait is recorded as a test failure but returns only from here, so the
    // calling test carries on.
    void make()
    {
        SettingsView::Options options;
        options.onAppear = [this] { ++m_appeared; };
        options.dictionaryTab = [](QWidget* parent) {
            auto* editor = new QWidget(parent);
            editor->setObjectName(QStringLiteral("dictionaryEditor"));
            return editor;
        };
        options.speechTab = speechSettingsTab(*m_state, m_speech);
        // Dropped before the next one is built. Assignment alone would build the new window first,
        // and two would exist side by side for a moment.
        m_view.reset();
        m_view = std::make_unique<SettingsView>(
            SettingsView::Services{*m_state, *m_history, *m_updates, m_hotkeys,
                                   std::make_unique<XdgAutostartEntry>(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"),
                                                                       QStringList{QStringLiteral("parlanscribe")}, QString())},
            std::move(options));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    QWidget* currentPage() const { return m_view->findChild<QStackedWidget*>()->currentWidget(); }

    // Turns the visible page back into its enum value by comparing widget pointers. If no tab owns
    // the page, qFatal ends the run, so there is no value to return for that case.
    SettingsTab shown() const
    {
        for (SettingsTab tab : allCases<SettingsTab>())
            if (m_view->page(tab) == currentPage()) return tab;
        qFatal("no tab shown");
    }

    std::unique_ptr<SettingsFixture> m_home;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TranscriptionHistoryManager> m_history;
    std::unique_ptr<UpdateManager> m_updates;
    // The speech service, the session and the hotkey manager are made once and shared by all the
    // tests, unlike the pointers that init() refills.
    TextToSpeechService m_speech;
    std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    // Built from *m_session, so it must stay declared below it: members are initialised in order
    // of declaration and destroyed in reverse.
    HotkeyManager m_hotkeys{HotkeyConfig{}, *m_session};
    std::unique_ptr<SettingsView> m_view;
    // Set back to zero in init(), because one test object serves all the test functions.
    int m_appeared = 0;
};

QTEST_MAIN(SettingsViewTest)
#include "SettingsViewTest.moc"
