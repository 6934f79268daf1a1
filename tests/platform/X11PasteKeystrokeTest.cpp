#include "platform/clipboard/ClipboardManager.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/PasteKeystroke.h"
#include "platform/x11/X11PasteKeystroke.h"

#include "HelperFocusWindow.h"
#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QHash>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(PasteKey)

namespace {

// Windows on a connection of the test's own, laid out as applications and window managers lay
// them out. Everything it made or set goes away with it.
class TestWindows final {
public:
    TestWindows() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        static constexpr char kActive[] = "_NET_ACTIVE_WINDOW";
        if (auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof kActive - 1, kActive), nullptr)) {
            m_activeAtom = reply->atom;
            std::free(reply);
        }
    }
    ~TestWindows()
    {
        xcb_delete_property(m_c, m_root, m_activeAtom);
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        sync();
        xcb_disconnect(m_c);
    }

    xcb_window_t root() const { return m_root; }

    // A mapped window; wmClass is "instance\0Class\0", or null for a window that sets none. With
    // an id, the id of a window this connection made and closed, as the server gives a closed
    // window's id to the next one.
    xcb_window_t create(xcb_window_t parent, int x, int y, int size, const char* wmClass, std::size_t wmClassLength = 0,
                        xcb_window_t id = XCB_NONE)
    {
        const xcb_window_t window = id != XCB_NONE ? id : xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, parent, x, y, size, size, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (wmClass)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                wmClassLength, wmClass);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }
    // A mapped top level that takes the keyboard's events.
    xcb_window_t createTakingKeys()
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        static constexpr char kKeys[] = "keys\0Keys";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kKeys, kKeys);
        xcb_map_window(m_c, window);
        sync();
        return window;
    }
    // The server's times of the key events that reached windows of this connection since the last call.
    std::vector<xcb_timestamp_t> keyEventTimes()
    {
        sync();
        std::vector<xcb_timestamp_t> times;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) times.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->time);
            std::free(event);
        }
        return times;
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_c, window);
        sync();
    }
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    void setActive(xcb_window_t window)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, m_activeAtom, XCB_ATOM_WINDOW, 32, 1, &window);
        sync();
    }
    void movePointer(int x, int y)
    {
        xcb_warp_pointer(m_c, XCB_NONE, m_root, 0, 0, 0, 0, x, y);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_activeAtom = XCB_NONE;
};

}  // namespace

class X11PasteKeystrokeTest : public QObject {
    Q_OBJECT
private slots:
    // Also measures how long a toolkit application takes from the keystroke to having read the
    // clipboard, which this process serves lazily; printed, not asserted.
    void pasteReachesTheFocusedWindowOfAnotherProcess()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        ClipboardManager clipboard;
        X11PasteKeystroke keystroke;
        QString expected;
        std::vector<double> latencies;
        for (int i = 0; i < 10; ++i) {
            const QString word = QStringLiteral("word%1 ").arg(i);
            clipboard.writeText(word);
            expected += word;
            const qint64 sent = monotonicMicroseconds();
            QVERIFY(keystroke.send(PasteKey::ControlV).has_value());
            QVERIFY(window.waitFor(QStringLiteral("TEXT ")));
            QCOMPARE(window.text(), expected);
            latencies.push_back((window.textTime() - sent) / 1000.0);
        }
        std::sort(latencies.begin(), latencies.end());
        qInfo("Keystroke to pasted text: min %.1f ms, median %.1f ms, max %.1f ms", latencies.front(),
              latencies[latencies.size() / 2], latencies.back());
    }

    // Terminals paste on other combinations than Ctrl+V; each must arrive whole, and no key may
    // stay held afterwards.
    void eachPasteKeyArrivesAsItsCombination_data()
    {
        QTest::addColumn<PasteKey>("key");
        QTest::addColumn<QString>("arrives");
        QTest::newRow("Ctrl+V") << PasteKey::ControlV << "Ctrl+V";
        QTest::newRow("Ctrl+Shift+V") << PasteKey::ControlShiftV << "Ctrl+Shift+V";
        QTest::newRow("Shift+Insert") << PasteKey::ShiftInsert << "Shift+Ins";
    }
    void eachPasteKeyArrivesAsItsCombination()
    {
        QFETCH(PasteKey, key);
        QFETCH(QString, arrives);
        TargetWindowProcess window;
        QVERIFY(window.start());
        X11PasteKeystroke keystroke;
        QVERIFY(keystroke.send(key).has_value());
        QVERIFY(window.waitFor(QStringLiteral("KEY ")));
        QCOMPARE(window.keys(), QStringList{arrives});
        QCOMPARE(x11ModifierState() & ~0x12u, 0u);  // lit Num Lock (Mod2) or Caps Lock may stay
    }

    // The server stamps every key event of the keystroke within the time send() gives, by which
    // a request for the paste tells the keystroke it answers.
    void keyEventsAreStampedWithinTheKeystrokeTime()
    {
        TestWindows windows;
        windows.focus(windows.createTakingKeys());
        X11PasteKeystroke keystroke;
        const auto sent = keystroke.send(PasteKey::ControlShiftV);
        QVERIFY(sent.has_value());
        QVERIFY(sent->to != 0);
        QVERIFY(std::int32_t(sent->to - sent->from) >= 0);
        std::vector<xcb_timestamp_t> times;
        const auto collected = [&] {
            const std::vector<xcb_timestamp_t> more = windows.keyEventTimes();
            times.insert(times.end(), more.begin(), more.end());
            return times.size();
        };
        QTRY_COMPARE(collected(), 6u);  // three keys down, three up
        for (const xcb_timestamp_t time : times) {
            QVERIFY2(std::int32_t(time - sent->from) >= 0, qPrintable(QString::number(time)));
            QVERIFY2(std::int32_t(sent->to - time) >= 0, qPrintable(QString::number(time)));
        }
    }

    // Which window a keystroke would reach, what it calls itself, and whose clients fetch a paste
    // for it. A window without a class counts only when the window manager names it (or a window
    // inside it) active; the focus on any other, such as the window manager's own helper while
    // every window is minimised, reaches no application. A window that another client embedded in
    // a top level fetches through its own client.
    void focusedWindowIsTheTopLevelThatHoldsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("className");    // empty: no class; "-": no focused window
        QTest::addColumn<QString>("application");  // the top level whose client fetches
        QTest::addColumn<QString>("focused");      // the focused window, fetching too; empty: none
        QTest::newRow("top-level window") << "app" << "App" << "app" << "app";
        QTest::newRow("child of a top-level window") << "app child" << "App" << "app" << "app child";
        QTest::newRow("window of another client embedded in a top level") << "embedded" << "App" << "app" << "embedded";
        QTest::newRow("window manager's frame, client named active") << "frame" << "Framed" << "framed" << "";
        QTest::newRow("window without WM_CLASS, named active") << "bare, active" << "" << "bare" << "bare";
        QTest::newRow("window without WM_CLASS, none named active") << "bare" << "-" << "" << "";
        QTest::newRow("window manager's helper, none named active") << "helper" << "-" << "" << "";
        QTest::newRow("window manager's helper, another named active") << "helper, app active" << "-" << "" << "";
        QTest::newRow("focus follows the pointer, over a window") << "pointer over app" << "App" << "app" << "app";
        QTest::newRow("root focused, pointer over a window") << "root, pointer over app" << "App" << "app" << "app";
        QTest::newRow("focus follows the pointer, over the desktop") << "pointer over desktop" << "-" << "" << "";
        QTest::newRow("no focus") << "none" << "-" << "" << "";
    }
    void focusedWindowIsTheTopLevelThatHoldsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QString, className);
        QFETCH(QString, application);
        QFETCH(QString, focused);
        TestWindows windows;
        TestWindows embedder;  // another client
        static constexpr char kApp[] = "app\0App";
        static constexpr char kFramed[] = "framed\0Framed";
        const xcb_window_t app = windows.create(windows.root(), 300, 0, 200, kApp, sizeof kApp);
        const xcb_window_t appChild = windows.create(app, 0, 0, 100, nullptr);
        const xcb_window_t embedded = embedder.create(app, 100, 100, 100, nullptr);
        const xcb_window_t frame = windows.create(windows.root(), 0, 0, 200, nullptr);
        const xcb_window_t framed = windows.create(frame, 10, 10, 180, kFramed, sizeof kFramed);
        const xcb_window_t bare = windows.create(windows.root(), 600, 0, 100, nullptr);
        std::optional<HelperFocusWindow> helper;
        const QHash<QString, xcb_window_t> byName{{"app", app},       {"app child", appChild}, {"embedded", embedded},
                                                  {"frame", frame},   {"framed", framed},      {"bare", bare}};

        if (focus == QLatin1String("app")) windows.focus(app);
        if (focus == QLatin1String("app child")) windows.focus(appChild);
        if (focus == QLatin1String("embedded")) windows.focus(embedded);
        if (focus.startsWith(QLatin1String("bare"))) windows.focus(bare);
        if (focus == QLatin1String("bare, active")) windows.setActive(bare);
        if (focus.startsWith(QLatin1String("helper"))) QVERIFY(helper.emplace().hasFocus());
        if (focus == QLatin1String("helper, app active")) windows.setActive(app);
        if (focus == QLatin1String("none")) windows.focus(XCB_NONE);
        if (focus == QLatin1String("frame")) {
            windows.setActive(framed);
            windows.focus(frame);
        }
        if (focus.startsWith(QLatin1String("pointer over"))) windows.focus(XCB_INPUT_FOCUS_POINTER_ROOT);
        if (focus.startsWith(QLatin1String("root"))) windows.focus(windows.root());
        if (focus.endsWith(QLatin1String("over app"))) windows.movePointer(350, 150);
        if (focus.endsWith(QLatin1String("over desktop"))) windows.movePointer(1000, 700);

        X11PasteKeystroke keystroke;
        const auto window = keystroke.focusedWindow();
        if (className == QLatin1String("-")) {
            QVERIFY(!window);
            QCOMPARE(window.error(), PasteError::NoFocusedWindow);
            return;
        }
        QVERIFY(window.has_value());
        QCOMPARE(window->windowClass.className, className);
        QCOMPARE(window->windowClass.instanceName, className.toLower());
        QCOMPARE(window->application, std::uint64_t(byName.value(application)));
        QCOMPARE(window->focused, std::uint64_t(byName.value(focused, XCB_NONE)));
        QVERIFY(window->id != 0);
    }

    // A focused window's id stays the same while it lives, also for the next start of the
    // application; a new window that the display gave a closed one's X id gets another, as does
    // every other window.
    void idTellsAWindowFromALaterOneWithItsXId()
    {
        TestWindows windows;
        static constexpr char kApp[] = "app\0App";
        const xcb_window_t first = windows.create(windows.root(), 300, 0, 200, kApp, sizeof kApp);
        const xcb_window_t other = windows.create(windows.root(), 600, 0, 200, kApp, sizeof kApp);
        X11PasteKeystroke keystroke;
        auto idOf = [&](X11PasteKeystroke& asking, xcb_window_t window) -> std::uint64_t {
            windows.focus(window);
            const auto found = asking.focusedWindow();
            return found && found->application == window ? found->id : 0;
        };
        const std::uint64_t firstId = idOf(keystroke, first);
        QVERIFY(firstId != 0);
        QCOMPARE(idOf(keystroke, first), firstId);
        const std::uint64_t otherId = idOf(keystroke, other);
        QVERIFY(otherId != 0 && otherId != firstId);
        X11PasteKeystroke nextStart;
        QCOMPARE(idOf(nextStart, first), firstId);

        windows.destroy(first);
        QCOMPARE(windows.create(windows.root(), 300, 0, 200, kApp, sizeof kApp, first), first);
        const std::uint64_t reusedId = idOf(keystroke, first);
        QVERIFY(reusedId != 0);
        QVERIFY(reusedId != firstId);
        QVERIFY(reusedId != otherId);
        QCOMPARE(idOf(keystroke, first), reusedId);
    }

    void heldModifiersAreSeen()
    {
        X11PasteKeystroke keystroke;
        QCOMPARE(keystroke.modifiersHeld().value_or(true), false);
        for (const char* modifier : {"shift", "ctrl", "alt", "super"}) {
            QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), modifier}).exitCode, 0);
            const bool held = keystroke.modifiersHeld().value_or(false);
            QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), modifier}).exitCode, 0);
            QVERIFY2(held, modifier);
        }
        QCOMPARE(keystroke.modifiersHeld().value_or(true), false);
    }

    void waylandSessionRefusesThePaste()
    {
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        auto keystroke = createDesktopSession()->createPasteKeystroke();
        qunsetenv("WAYLAND_DISPLAY");
        const auto sent = keystroke->send(PasteKey::ControlV);
        QVERIFY(!sent);
        QCOMPARE(sent.error(), PasteError::WaylandSession);
        QVERIFY(!keystroke->focusedWindow());
    }
};

PARLANSCRIBE_X11_TEST_MAIN(X11PasteKeystrokeTest)
#include "X11PasteKeystrokeTest.moc"
