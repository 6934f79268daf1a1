#include "platform/clipboard/ClipboardManager.h"
#include "platform/x11/PasteKeystroke.h"
#include "platform/x11/X11PasteKeystroke.h"

#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QTest>

#include <algorithm>
#include <vector>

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
            QVERIFY(keystroke.send().has_value());
            QVERIFY(window.waitFor(QStringLiteral("TEXT ")));
            QCOMPARE(window.text(), expected);
            latencies.push_back((window.textTime() - sent) / 1000.0);
        }
        std::sort(latencies.begin(), latencies.end());
        qInfo("Keystroke to pasted text: min %.1f ms, median %.1f ms, max %.1f ms", latencies.front(),
              latencies[latencies.size() / 2], latencies.back());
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
        auto keystroke = createPasteKeystroke();
        qunsetenv("WAYLAND_DISPLAY");
        const auto sent = keystroke->send();
        QVERIFY(!sent);
        QCOMPARE(sent.error(), PasteError::WaylandSession);
    }
};

PARLANSCRIBE_X11_TEST_MAIN(X11PasteKeystrokeTest)
#include "X11PasteKeystrokeTest.moc"
