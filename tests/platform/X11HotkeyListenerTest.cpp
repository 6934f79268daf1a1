#include "base/Log.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/HotkeyListener.h"
#include "platform/x11/X11HotkeyListener.h"

#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QTest>

#include <atomic>

// Keys are sent with xdotool (XTEST) to the target window, a process of its own that reports
// every key press it receives. Each case ends with a sentinel key: once the window has seen it,
// everything sent before has been delivered or swallowed.
class X11HotkeyListenerTest : public QObject {
    Q_OBJECT
private:
    std::atomic<int> m_presses{0};
    std::function<void()> counter() { return [this] { ++m_presses; }; }

    static bool sendKeys(const QStringList& keys)
    {
        for (const QString& key : keys)
            if (runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}).exitCode != 0) return false;
        return true;
    }
    // Sends the keys, then the sentinel, and gives the key presses the window saw meanwhile.
    static std::optional<QStringList> deliveredKeys(TargetWindowProcess& window, const QStringList& keys)
    {
        const qsizetype before = window.keys().size();
        if (!sendKeys(keys) || !sendKeys({QStringLiteral("x")})) return std::nullopt;
        if (!window.waitFor(QStringLiteral("KEY X"))) return std::nullopt;
        QStringList seen = window.keys().mid(before);
        seen.removeLast();
        return seen;
    }
    static void setLocks(bool on)
    {
        // xdotool toggles a lock key; the server's modifier state tells whether it is lit
        // (Num Lock is Mod2 in the default keymap).
        const std::pair<const char*, std::uint16_t> locks[] = {{"Caps_Lock", 1u << 1}, {"Num_Lock", 1u << 4}};
        for (const auto& [key, mask] : locks)
            if (bool(x11ModifierState() & mask) != on) sendKeys({QString::fromLatin1(key)});
    }
    static QStringList orFailure(const std::optional<QStringList>& keys)
    {
        return keys.value_or(QStringList{QStringLiteral("<keys not delivered>")});
    }

private slots:
    void init() { m_presses = 0; }
    void cleanup() { setLocks(false); }

    void swallowsTheCombinationAndPassesOtherKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("locksOn");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("combination") << QStringList{"ctrl+shift+space"} << false << 1 << QStringList{};
        QTest::newRow("with Caps Lock and Num Lock lit") << QStringList{"ctrl+shift+space"} << true << 1 << QStringList{};
        QTest::newRow("pressed twice") << QStringList{"ctrl+shift+space", "ctrl+shift+space"} << false << 2 << QStringList{};
        QTest::newRow("missing Shift") << QStringList{"ctrl+space"} << false << 0 << QStringList{"Ctrl+Space"};
        QTest::newRow("missing Ctrl") << QStringList{"shift+space"} << false << 0 << QStringList{"Shift+Space"};
        QTest::newRow("extra Alt") << QStringList{"ctrl+shift+alt+space"} << false << 0
                                   << QStringList{"Ctrl+Alt+Shift+Space"};
        QTest::newRow("plain letter") << QStringList{"a"} << false << 0 << QStringList{"A"};
    }
    void swallowsTheCombinationAndPassesOtherKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, locksOn);
        QFETCH(int, presses);
        QFETCH(QStringList, delivered);

        TargetWindowProcess window;
        QVERIFY(window.start());
        X11HotkeyListener listener;
        QVERIFY(listener.start({49, 768}, counter()).has_value());
        setLocks(locksOn);

        const auto seen = deliveredKeys(window, keys);
        QVERIFY(seen);
        if (locksOn) QCOMPARE(x11ModifierState() & 0x12, 0x12);
        QCOMPARE(*seen, delivered);
        QTRY_COMPARE(m_presses.load(), presses);
    }

    void heldCombinationRepeats()
    {
        X11HotkeyListener listener;
        QVERIFY(listener.start({49, 768}, counter()).has_value());
        QCOMPARE(runTool(QStringLiteral("xdotool"), {"keydown", "ctrl+shift+space"}).exitCode, 0);
        QTest::qWait(1500);  // the server starts repeating a held key after 660 ms
        QCOMPARE(runTool(QStringLiteral("xdotool"), {"keyup", "ctrl+shift+space"}).exitCode, 0);
        QTRY_VERIFY2(m_presses.load() >= 3, qPrintable(QString::number(m_presses.load())));
    }

    void stopReleasesTheCombination()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        {
            X11HotkeyListener listener;
            QVERIFY(listener.start({49, 768}, counter()).has_value());
            QVERIFY(listener.start({49, 768}, counter()).has_value());  // already listening: nothing more
            QVERIFY(listener.isListening());
            listener.stop();
            QVERIFY(!listener.isListening());
            listener.stop();  // harmless twice
            QCOMPARE(orFailure(deliveredKeys(window, {"ctrl+shift+space"})), QStringList{"Ctrl+Shift+Space"});

            // Started again after a stop, it grabs again.
            QVERIFY(listener.start({49, 768}, counter()).has_value());
            QCOMPARE(orFailure(deliveredKeys(window, {"ctrl+shift+space"})), QStringList{});
        }
        // The destructor stops as well.
        QCOMPARE(orFailure(deliveredKeys(window, {"ctrl+shift+space"})), QStringList{"Ctrl+Shift+Space"});
        QTRY_COMPARE(m_presses.load(), 1);
    }

    void combinationHeldByAnotherClientIsReported()
    {
        Log::Capture log;
        X11HotkeyListener holder;  // a connection of its own: another client to the server
        QVERIFY(holder.start({49, 768}, [] {}).has_value());
        X11HotkeyListener listener;
        const auto taken = listener.start({49, 768}, counter());
        QVERIFY(!taken);
        QCOMPARE(taken.error(), HotkeyError::AlreadyGrabbed);
        QVERIFY(!listener.isListening());
        QVERIFY(log.contains(QStringLiteral("Cannot grab Ctrl+Shift+Space")));

        // The next start succeeds once the other client has let go.
        holder.stop();
        QVERIFY(listener.start({49, 768}, counter()).has_value());
        QVERIFY(sendKeys({"ctrl+shift+space"}));
        QTRY_COMPARE(m_presses.load(), 1);
    }

    void keyWithoutEquivalentGrabsNothing()
    {
        Log::Capture log;
        X11HotkeyListener listener;
        const auto started = listener.start({0x3F, 768}, counter());  // the Function key
        QVERIFY(!started);
        QCOMPARE(started.error(), HotkeyError::UnmappedKey);
        QVERIFY(!listener.isListening());
        QVERIFY(log.contains(QStringLiteral("has no X11 key")));
    }

    void waylandSessionReportsTheLimitation()
    {
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        const std::unique_ptr<DesktopSession> wayland = createDesktopSession();
        qunsetenv("WAYLAND_DISPLAY");
        QCOMPARE(wayland->kind(), DesktopSession::Kind::Wayland);
        auto listener = wayland->createHotkeyListener();
        const auto started = listener->start({49, 768}, counter());
        QVERIFY(!started);
        QCOMPARE(started.error(), HotkeyError::WaylandSession);
        QVERIFY(!listener->isListening());
        const std::unique_ptr<DesktopSession> x11 = createDesktopSession();
        QCOMPARE(x11->kind(), DesktopSession::Kind::X11);
        QVERIFY(x11->createHotkeyListener()->start({49, 768}, counter()).has_value());
    }
};

PARLANSCRIBE_X11_TEST_MAIN(X11HotkeyListenerTest)
#include "X11HotkeyListenerTest.moc"
