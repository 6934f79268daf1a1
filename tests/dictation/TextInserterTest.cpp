#include "base/Log.h"
#include "dictation/TextInserter.h"
#include "platform/session/HotkeyListener.h"
#include "platform/session/DesktopSession.h"

#include "HelperFocusWindow.h"
#include "TargetWindowFormats.h"
#include "TargetWindowProcess.h"
#include "TerminalProcess.h"
#include "X11TestMain.h"

#include <QClipboard>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

#include <csignal>

using Formats = std::vector<std::pair<QString, QByteArray>>;
Q_DECLARE_METATYPE(Formats)

// A paste reaches the target window through the X server and two other processes: on a loaded
// machine that takes seconds, never a minute.
constexpr int kPasteArrives = 60000;

// The clipboard is read back with xclip, a client of its own, exactly as another application
// would read it; this process keeps serving it while xclip runs.
class TextInserterTest : public QObject {
    Q_OBJECT
private:
    const std::unique_ptr<DesktopSession> m_session = createDesktopSession();
    // The watch on the user's input, with the default hotkey (Ctrl+Shift+Space) as the application's.
    std::unique_ptr<UserInputWatch> watch() const { return m_session->createUserInputWatch(HotkeyCombination{}); }
    static bool xdotool(const QStringList& arguments) { return runTool(QStringLiteral("xdotool"), arguments).exitCode == 0; }
    static ToolResult xclip(const QStringList& arguments, const QByteArray& input = {},
                            const QString& selection = QStringLiteral("clipboard"))
    {
        return runTool(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), selection} + arguments, input);
    }
    static QByteArray primaryData()
    {
        const ToolResult read = xclip({QStringLiteral("-t"), QStringLiteral("UTF8_STRING"), QStringLiteral("-o")}, {},
                                      QStringLiteral("primary"));
        return read.exitCode == 0 ? read.output : QByteArrayLiteral("<not available>");
    }
    static QByteArray clipboardData(const QString& target)
    {
        const ToolResult read = xclip({QStringLiteral("-t"), target, QStringLiteral("-o")});
        return read.exitCode == 0 ? read.output : QByteArrayLiteral("<not available>");
    }
    static QStringList clipboardTargets()
    {
        const ToolResult read = xclip({QStringLiteral("-t"), QStringLiteral("TARGETS"), QStringLiteral("-o")});
        return read.exitCode == 0 ? QString::fromUtf8(read.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{};
    }
    // Another process takes the clipboard with one plain text. xclip forks its server before the
    // server takes the selection, so wait until it really serves the text.
    static bool ownByXclip(const QByteArray& text)
    {
        if (xclip({QStringLiteral("-i")}, text).exitCode != 0) return false;
        QDeadlineTimer deadline(10'000);
        while (clipboardData(QStringLiteral("UTF8_STRING")) != text) {
            if (deadline.hasExpired()) return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Takes the clipboard, then gives it up: a background xclip serving it ends.
    static void emptyClipboard()
    {
        for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            QGuiApplication::clipboard()->setText(QStringLiteral("reset"), mode);
            QGuiApplication::clipboard()->clear(mode);
        }
    }

private slots:
    void init()
    {
        emptyClipboard();
        QVERIFY(clipboardTargets().isEmpty());
    }
    void cleanup() { emptyClipboard(); }

    void pasteLandsAndPreviousContentsComeBack_data()
    {
        QTest::addColumn<QString>("previousOwner");
        QTest::addColumn<Formats>("previous");
        QTest::newRow("several formats, binary too") << "target" << Formats(TargetWindowFormats::sample());
        QTest::newRow("plain text") << "xclip" << Formats{{"UTF8_STRING", "copied before"}};
        QTest::newRow("empty clipboard") << "" << Formats{};
    }
    void pasteLandsAndPreviousContentsComeBack()
    {
        QFETCH(QString, previousOwner);
        QFETCH(Formats, previous);
        if (previousOwner == QLatin1String("xclip")) QVERIFY(ownByXclip(previous.front().second));
        TargetWindowProcess window(previousOwner == QLatin1String("target") ? QStringList{"--own-clipboard"} : QStringList{});
        QVERIFY(window.start());

        Log::Capture log;
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        const auto inserted = QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words")));
        QVERIFY(inserted.has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("dictated words"), kPasteArrives);

        const QStringList targets = clipboardTargets();
        if (previous.empty()) QCOMPARE(targets, QStringList{});
        QCOMPARE(QSet<QString>(targets.begin(), targets.end()).size(), targets.size());  // each offered once
        for (const auto& [format, bytes] : previous) QCOMPARE(clipboardData(format), bytes);
        QVERIFY(log.contains(QStringLiteral("<14 characters>")));
        QVERIFY(!log.contains(QStringLiteral("dictated")));
    }

    // Terminals leave Ctrl+V to their program: xterm pastes the PRIMARY selection on
    // Shift+Insert, the VTE terminal the clipboard on Ctrl+Shift+V. The text arrives byte for
    // byte with nothing else (no ^V), and both selections hold what they held before.
    void terminalReceivesTheTextAndBothSelectionsComeBack_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("primary");  // held by another client before; empty: none
        QTest::newRow("xterm") << "xterm" << QByteArray("selected before");
        QTest::newRow("xterm, PRIMARY empty before") << "xterm" << QByteArray();
        QTest::newRow("lxterminal (VTE)") << "lxterminal" << QByteArray("selected before");
    }
    void terminalReceivesTheTextAndBothSelectionsComeBack()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, primary);
        QVERIFY(ownByXclip("copied before"));
        if (!primary.isEmpty()) {
            QCOMPARE(xclip({QStringLiteral("-i")}, primary, QStringLiteral("primary")).exitCode, 0);
            // xclip's child takes the selection after xclip itself has ended.
            QTRY_COMPARE_WITH_TIMEOUT(primaryData(), primary, 10000);
        }
        TerminalProcess terminal(program);
        QVERIFY(terminal.start());

        const QString text = QStringLiteral("Dictated wörds, 42 of them.");
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        QVERIFY(QCoro::waitFor(inserter.insertText(text)).has_value());
        QVERIFY2(terminal.waitForReceived(text.toUtf8().size()), terminal.received().toPercentEncoding().constData());
        QCOMPARE(terminal.received(), text.toUtf8());

        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QCOMPARE(primaryData(), primary.isEmpty() ? QByteArrayLiteral("<not available>") : primary);
    }

    // A keystroke now would reach no application's window: the user is told why (no window, or
    // one of ours), and the text waits on the clipboard.
    void noFocusedWindowFailsAndLeavesTheText_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("pointer over the empty desktop") << "";
        // What a window manager focuses while every window is minimised.
        QTest::newRow("unmanaged input-only window without a class") << "helper";
        // Our own window (the History window, say): the text would land in its search box.
        QTest::newRow("a window of this process") << "own";
        // No window manager: the keys go to the window under the pointer, here one of ours.
        QTest::newRow("pointer over a window of this process") << "own under pointer";
    }
    void noFocusedWindowFailsAndLeavesTheText()
    {
        QFETCH(QString, focus);
        QVERIFY(ownByXclip("copied before"));
        focusTheEmptyDesktop();
        std::optional<HelperFocusWindow> helper;
        if (focus == QLatin1String("helper")) QVERIFY(helper.emplace().hasFocus());
        QWindow own;
        if (focus.startsWith(QLatin1String("own"))) {
            own.setGeometry(100, 100, 300, 200);
            own.show();
            QVERIFY(QTest::qWaitForWindowExposed(&own));
            if (focus == QLatin1String("own")) {
                own.requestActivate();
                QTRY_VERIFY(own.isActive());
            } else {
                QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200")}));
            }
        }
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        const auto inserted = QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words")));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error(), focus.startsWith(QLatin1String("own")) ? PasteError::OwnWindowFocused : PasteError::NoFocusedWindow);
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
    }

    // Two pastes into one window read like typed sentences, not glued together; the first into
    // another window comes as it is.
    void pastesIntoOneWindowAreSeparatedByOneBlank_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("together");
        QTest::newRow("letter after letter") << "this works" << "Hello world" << "this works Hello world";
        QTest::newRow("digit after letter") << "page" << "42 of them" << "page 42 of them";
        QTest::newRow("after a blank") << "ends in a blank " << "Hello" << "ends in a blank Hello";
        QTest::newRow("punctuation") << "this works" << ", and more" << "this works, and more";
    }
    void pastesIntoOneWindowAreSeparatedByOneBlank()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, together);
        TargetWindowProcess window;
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        QVERIFY(QCoro::waitFor(inserter.insertText(first)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), first, kPasteArrives);
        QVERIFY(QCoro::waitFor(inserter.insertText(second)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), together, kPasteArrives);

        TargetWindowProcess other;  // takes the focus
        QVERIFY(other.start());
        QVERIFY(QCoro::waitFor(inserter.insertText(second)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(other.text(), second, kPasteArrives);
        QCOMPARE(window.text(), together);
    }

    // What the user does between two pastes into one window decides the blank: after their
    // Return, a click or their own typing the cursor may be anywhere, and no blank is forced. The
    // hotkey (grabbed here as the application grabs it), a modifier alone, the wheel and a click
    // on a window of ours change nothing. The test's keys go through XTEST, as the paste's do,
    // and count as the user's: only what came before the watch's restart after our own
    // keystroke is left out.
    void userInputBetweenPastesDecidesTheBlank_data()
    {
        QTest::addColumn<QStringList>("between");  // xdotool arguments; empty: nothing
        QTest::addColumn<bool>("ownWindow");       // the pointer rests on a window of this process
        QTest::addColumn<QString>("together");
        // Inside the text field, right of its one line: a click leaves the cursor at the end.
        const QStringList onTheField{"search", "--name", "Parlanscribe test target", "mousemove", "--window", "%1",
                                     "380", "10"};
        QTest::newRow("nothing") << QStringList{} << false << "text one text two";
        QTest::newRow("Return typed") << QStringList{"key", "Return"} << false << "text one\ntext two";
        QTest::newRow("a word typed") << QStringList{"type", "ok"} << false << "text oneoktext two";
        QTest::newRow("a click") << onTheField + QStringList{"click", "1"} << false << "text onetext two";
        QTest::newRow("the hotkey twice") << QStringList{"key", "ctrl+shift+space", "ctrl+shift+space"} << false
                                          << "text one text two";
        QTest::newRow("Shift alone") << QStringList{"key", "shift"} << false << "text one text two";
        QTest::newRow("the wheel") << QStringList{"click", "4"} << false << "text one text two";
        QTest::newRow("a click on a window of ours") << QStringList{"click", "1"} << true << "text one text two";
    }
    void userInputBetweenPastesDecidesTheBlank()
    {
        QFETCH(QStringList, between);
        QFETCH(bool, ownWindow);
        QFETCH(QString, together);
        const std::unique_ptr<HotkeyListener> hotkey = m_session->createHotkeyListener();
        QVERIFY(hotkey->start(HotkeyCombination{}, [] {}).has_value());
        TargetWindowProcess window({QStringLiteral("--multi-line")});
        QVERIFY(window.start());
        QWindow own;
        if (ownWindow) {
            own.setFlag(Qt::WindowDoesNotAcceptFocus);
            own.setGeometry(600, 400, 200, 100);
            own.show();
            QVERIFY(QTest::qWaitForWindowExposed(&own));
            QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("450")}));
        }
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        QVERIFY(QCoro::waitFor(inserter.insertText(QStringLiteral("text one"))).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("text one"), kPasteArrives);
        if (!between.isEmpty()) QVERIFY(xdotool(between));
        QVERIFY(QCoro::waitFor(inserter.insertText(QStringLiteral("text two"))).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), together, kPasteArrives);
    }

    void writeAfterThePasteIsKept()
    {
        QVERIFY(ownByXclip("copied before"));
        // The target copies something of its own the moment the paste arrives, well inside the
        // wait before the restore.
        TargetWindowProcess window({QStringLiteral("--copy-on-paste"), QStringLiteral("copied meanwhile")});
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        QVERIFY(QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words"))).has_value());
        QVERIFY(window.waitFor(QStringLiteral("COPIED"), kPasteArrives));
        QCOMPARE(window.text(), QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied meanwhile"));
    }

    // On a busy machine the target may ask for the text long after the keystroke: the previous
    // contents wait for that, or they would be pasted instead; a target that never asks gets them
    // back after a bound.
    void previousContentsWaitForTheTargetToFetch_data()
    {
        QTest::addColumn<int>("stoppedMs");  // how long the target is held after the keystroke; -1: until the end
        QTest::newRow("fetches 1.5 s after the keystroke") << 1500;
        QTest::newRow("never fetches") << -1;
    }
    void previousContentsWaitForTheTargetToFetch()
    {
        QFETCH(int, stoppedMs);
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess window;
        QVERIFY(window.start());
        const auto pid = pid_t(window.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        Log::Capture log;
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        QObject::connect(&inserter, &TextInserter::keystrokeSent, [&] {
            ::kill(pid, SIGSTOP);
            if (stoppedMs >= 0) QTimer::singleShot(stoppedMs, [pid] { ::kill(pid, SIGCONT); });
        });
        QVERIFY(QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words"))).has_value());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        const bool timedOut = log.contains(QStringLiteral("did not fetch the text"));
        if (stoppedMs < 0) {
            QVERIFY(timedOut);
            return;
        }
        QVERIFY(!timedOut);
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("dictated words"), kPasteArrives);
    }

    void waitsForHeldModifiersBeforePasting()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        // The user is still on Shift from the hotkey: Ctrl+Shift+V would not paste.
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}).exitCode, 0);
        auto insertion = inserter.insertText(QStringLiteral("dictated words"));
        QTest::qWait(300);
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")}).exitCode, 0);
        QVERIFY(QCoro::waitFor(std::move(insertion)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("dictated words"), kPasteArrives);
    }

    void failedPasteLeavesTheConcealedTextOnTheClipboard()
    {
        QVERIFY(ownByXclip("copied before"));
        qputenv("WAYLAND_DISPLAY", "wayland-0");  // no synthetic paste in such a session
        TextInserter inserter(createDesktopSession()->createPasteKeystroke(), createBlindUserInputWatch());
        qunsetenv("WAYLAND_DISPLAY");
        const auto inserted = QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words")));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error(), PasteError::WaylandSession);
        QVERIFY(clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
        QCOMPARE(clipboardData(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
    }

    void copyOnlyLeavesPlainText()
    {
        QVERIFY(ownByXclip("copied before"));
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        inserter.copyToClipboard(QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
        QVERIFY(!clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    void emptyTextTouchesNothing()
    {
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess window;
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke(), watch());
        inserter.copyToClipboard(QString());
        QVERIFY(QCoro::waitFor(inserter.insertText(QString())).has_value());
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QVERIFY(!window.waitFor(QStringLiteral("TEXT "), 300));
    }
};

PARLANSCRIBE_X11_TEST_MAIN(TextInserterTest)
#include "TextInserterTest.moc"
