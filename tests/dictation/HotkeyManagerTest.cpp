/*
 * Sends real key presses to the X display with xdotool and checks which of them reach the
 * manager's handler, on which thread and with which press time. Each test sets the handler first,
 * then starts the manager and presses keys; the last one sets no handler and watches another
 * window instead. The manager's session belongs to the test object, so it outlives the managers
 * made inside the tests. A press arrives asynchronously, so counts are polled with an event loop
 * running rather than read straight after the key is sent.
 */
#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/HotkeyManager.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/PasteError.h"
#include "platform/x11/X11HotkeyListener.h"

#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QProcess>
#include <QTest>
#include <QThread>

#include <chrono>
#include <vector>

class HotkeyManagerTest : public QObject {
    Q_OBJECT
private:
    const std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    // True means only that xdotool ended with code 0, not that a listener has received the keys;
    // the tests still have to wait for the effect.
    static bool press(const QString& keys) { return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).exitCode == 0; }

private slots:
    // Each press is timed when the listener receives it, not when the main thread takes it up:
    // one held meanwhile still learns when the press was made.
    void handlerRunsOnTheMainThreadOncePerPress()
    {
        Log::Capture log;
        HotkeyManager manager{HotkeyConfig{}, *m_session};
        QCOMPARE(manager.combinationText(), QStringLiteral("Ctrl+Shift+Space"));
        int calls = 0;
        bool onMainThread = true;
        std::vector<std::chrono::milliseconds> takenUpAfter;
        manager.setOnHotkey([&](HotkeyManager::PressTime pressedAt) {
            ++calls;
            // Accumulated with &&, so a single call on another thread keeps it false to the end.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            // The press time must come from the steady clock too, or this difference would mean
            // nothing.
            takenUpAfter.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressedAt));
        });
        QVERIFY(manager.start().has_value());
        QVERIFY(manager.start().has_value());  // already listening: one listener, one call per press
        QVERIFY(log.contains(QStringLiteral("Hotkey manager started")));

        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        // Lacks Shift, so it is another combination: three presses, two calls.
        QVERIFY(press(QStringLiteral("ctrl+space")));
        QTRY_COMPARE(calls, 2);
        // The polling above ends as soon as the count is 2; this wait gives a wrong third call
        // time to show up.
        QTest::qWait(100);
        QCOMPARE(calls, 2);
        QVERIFY(onMainThread);
        // Pressed while the main thread is held (no event loop runs in between), taken up 600 ms later.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}), 0);
        // Blocks without running an event loop, unlike qWait, so the call for this press stays
        // pending until the polling below.
        QThread::msleep(600);
        QTRY_COMPARE(calls, 3);
        // A time taken at delivery would give nearly 0 here. The limit is half the 600 ms, which
        // leaves room for a press that reaches the listener late.
        QVERIFY2(takenUpAfter.back().count() >= 300, qPrintable(QString::number(takenUpAfter.back().count())));

        manager.stop();
        QVERIFY(!manager.isListening());
        QVERIFY(log.contains(QStringLiteral("Hotkey manager stopped")));
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        QTest::qWait(100);
        QCOMPARE(calls, 3);
    }

    void failedStartIsReportedAndRetried()
    {
        HotkeyConfig optionF1;
        optionF1.keyCode = 0x7A;
        optionF1.modifiers = HotkeyConfig::optionFlag;
        // Takes Alt+F1 before the manager does, so the manager's first start meets a combination
        // that is already grabbed.
        auto holder = std::make_unique<X11HotkeyListener>();
        QVERIFY(holder->start({optionF1.keyCode, optionF1.modifiers}, [] {}).has_value());

        HotkeyManager manager(optionF1, *m_session);
        QCOMPARE(manager.combinationText(), QStringLiteral("Alt+F1"));
        int calls = 0;
        manager.setOnHotkey([&](HotkeyManager::PressTime) { ++calls; });
        const auto taken = manager.start();
        QVERIFY(!taken);
        QCOMPARE(taken.error(), HotkeyError::AlreadyGrabbed);
        QVERIFY(!manager.isListening());

        // Destroying the holder frees the combination. The same manager then starts with the
        // handler set before the failure, which need not be set again.
        holder.reset();
        QVERIFY(manager.start().has_value());
        QVERIFY(press(QStringLiteral("alt+F1")));
        QTRY_COMPARE(calls, 1);
    }

    void errorsHaveTexts()
    {
        L10n::install(QLocale(QLocale::English));
        // Keys of both error types go into one list, since the same check applies to them all.
        QStringList keys;
        for (HotkeyError e : {HotkeyError::NoDisplay, HotkeyError::WaylandSession, HotkeyError::UnmappedKey,
                              HotkeyError::AlreadyGrabbed})
            keys << QString::fromLatin1(localisationKey(e));
        for (PasteError e : {PasteError::NoDisplay, PasteError::WaylandSession, PasteError::NoSyntheticInput,
                             PasteError::NoPasteKey})
            keys << QString::fromLatin1(localisationKey(e));
        for (const QString& key : keys) {
            const QString text = L10n::text(key.toLatin1().constData());
            // Getting the key itself back counts as a missing text, just as an empty one does.
            QVERIFY2(!text.isEmpty() && text != key, qPrintable(key));
        }
    }

    void handlerIsOptional()
    {
        // Receives the keys that no grab takes, and so shows what gets past the manager.
        TargetWindowProcess window;
        QVERIFY(window.start());
        HotkeyManager manager{HotkeyConfig{}, *m_session};
        QVERIFY(manager.start().has_value());
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));  // swallowed all the same
        // Serves as a marker: it is sent after the combination, so once X has arrived, a
        // combination let through would already be in the list.
        QVERIFY(press(QStringLiteral("x")));
        QVERIFY(window.waitFor(QStringLiteral("KEY X")));
        QCOMPARE(window.keys(), QStringList{QStringLiteral("X")});
    }
};

PARLANSCRIBE_X11_TEST_MAIN(HotkeyManagerTest)
#include "HotkeyManagerTest.moc"
