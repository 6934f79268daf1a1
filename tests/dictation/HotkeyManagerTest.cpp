#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/HotkeyManager.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/PasteError.h"
#include "platform/x11/X11HotkeyListener.h"

#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QTest>
#include <QThread>

class HotkeyManagerTest : public QObject {
    Q_OBJECT
private:
    const std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    static bool press(const QString& keys) { return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).exitCode == 0; }

private slots:
    void handlerRunsOnTheMainThreadOncePerPress()
    {
        Log::Capture log;
        HotkeyManager manager{HotkeyConfig{}, *m_session};
        QCOMPARE(manager.combinationText(), QStringLiteral("Ctrl+Shift+Space"));
        int calls = 0;
        bool onMainThread = true;
        manager.setOnHotkey([&] {
            ++calls;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        });
        QVERIFY(manager.start().has_value());
        QVERIFY(manager.start().has_value());  // already listening: one listener, one call per press
        QVERIFY(log.contains(QStringLiteral("Hotkey manager started")));

        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        QVERIFY(press(QStringLiteral("ctrl+space")));
        QTRY_COMPARE(calls, 2);
        QTest::qWait(100);
        QCOMPARE(calls, 2);
        QVERIFY(onMainThread);

        manager.stop();
        QVERIFY(!manager.isListening());
        QVERIFY(log.contains(QStringLiteral("Hotkey manager stopped")));
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));
        QTest::qWait(100);
        QCOMPARE(calls, 2);
    }

    void failedStartIsReportedAndRetried()
    {
        HotkeyConfig optionF1;
        optionF1.keyCode = 0x7A;
        optionF1.modifiers = HotkeyConfig::optionFlag;
        auto holder = std::make_unique<X11HotkeyListener>();
        QVERIFY(holder->start({optionF1.keyCode, optionF1.modifiers}, [] {}).has_value());

        HotkeyManager manager(optionF1, *m_session);
        QCOMPARE(manager.combinationText(), QStringLiteral("Alt+F1"));
        int calls = 0;
        manager.setOnHotkey([&] { ++calls; });
        const auto taken = manager.start();
        QVERIFY(!taken);
        QCOMPARE(taken.error(), HotkeyError::AlreadyGrabbed);
        QVERIFY(!manager.isListening());

        holder.reset();
        QVERIFY(manager.start().has_value());
        QVERIFY(press(QStringLiteral("alt+F1")));
        QTRY_COMPARE(calls, 1);
    }

    void errorsHaveTexts()
    {
        L10n::install(QLocale(QLocale::English));
        QStringList keys;
        for (HotkeyError e : {HotkeyError::NoDisplay, HotkeyError::WaylandSession, HotkeyError::UnmappedKey,
                              HotkeyError::AlreadyGrabbed})
            keys << QString::fromLatin1(localisationKey(e));
        for (PasteError e : {PasteError::NoDisplay, PasteError::WaylandSession, PasteError::NoSyntheticInput,
                             PasteError::NoPasteKey})
            keys << QString::fromLatin1(localisationKey(e));
        for (const QString& key : keys) {
            const QString text = L10n::text(key.toLatin1().constData());
            QVERIFY2(!text.isEmpty() && text != key, qPrintable(key));
        }
    }

    void handlerIsOptional()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        HotkeyManager manager{HotkeyConfig{}, *m_session};
        QVERIFY(manager.start().has_value());
        QVERIFY(press(QStringLiteral("ctrl+shift+space")));  // swallowed all the same
        QVERIFY(press(QStringLiteral("x")));
        QVERIFY(window.waitFor(QStringLiteral("KEY X")));
        QCOMPARE(window.keys(), QStringList{QStringLiteral("X")});
    }
};

PARLANSCRIBE_X11_TEST_MAIN(HotkeyManagerTest)
#include "HotkeyManagerTest.moc"
