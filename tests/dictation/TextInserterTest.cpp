#include "base/Log.h"
#include "dictation/TextInserter.h"
#include "platform/session/HotkeyListener.h"
#include "platform/session/DesktopSession.h"

#include "BrowserProcess.h"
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
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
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
    // An inserter as the application makes it for the test display's session.
    std::unique_ptr<TextInserter> newInserter() const
    {
        return std::make_unique<TextInserter>(m_session->createPasteKeystroke(), watch(), m_session->createSelectionRequestWatch());
    }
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
        // Qt takes the clipboard with the time of the last X event it handled: until it has
        // handled xclip's taking it, a write of ours would be older, and refused by the server.
        QSignalSpy owners(QGuiApplication::clipboard(), &QClipboard::changed);
        if (xclip({QStringLiteral("-i")}, text).exitCode != 0) return false;
        QDeadlineTimer deadline(10'000);
        while (owners.isEmpty() || clipboardData(QStringLiteral("UTF8_STRING")) != text) {
            if (deadline.hasExpired()) return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Runs a paste without waiting for it; its result shows once it has ended. The result is
    // shared, so a failed check that ends the test before the paste leaves nothing dangling.
    using Outcome = std::shared_ptr<std::optional<Result<void, PasteError>>>;
    static Outcome inBackground(QCoro::Task<Result<void, PasteError>> paste)
    {
        auto outcome = std::make_shared<std::optional<Result<void, PasteError>>>();
        [](QCoro::Task<Result<void, PasteError>> running, Outcome into) -> QCoro::Task<> {
            *into = co_await std::move(running);
        }(std::move(paste), outcome);
        return outcome;
    }
    // The text of the paste window's GOT line.
    static QString answerText(const QString& line) { return QUrl::fromPercentEncoding(line.section(u' ', 1).toLatin1()); }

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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        const auto inserted = QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words")));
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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QVERIFY(QCoro::waitFor(inserter->insertText(text)).has_value());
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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        const auto inserted = QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words")));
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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QVERIFY(QCoro::waitFor(inserter->insertText(first)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), first, kPasteArrives);
        QVERIFY(QCoro::waitFor(inserter->insertText(second)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), together, kPasteArrives);

        TargetWindowProcess other;  // takes the focus
        QVERIFY(other.start());
        QVERIFY(QCoro::waitFor(inserter->insertText(second)).has_value());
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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QVERIFY(QCoro::waitFor(inserter->insertText(QStringLiteral("text one"))).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("text one"), kPasteArrives);
        if (!between.isEmpty()) QVERIFY(xdotool(between));
        QVERIFY(QCoro::waitFor(inserter->insertText(QStringLiteral("text two"))).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), together, kPasteArrives);
    }

    void writeAfterThePasteIsKept()
    {
        QVERIFY(ownByXclip("copied before"));
        // The target copies something of its own the moment the paste arrives, well inside the
        // wait before the restore.
        TargetWindowProcess window({QStringLiteral("--copy-on-paste"), QStringLiteral("copied meanwhile")});
        QVERIFY(window.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QVERIFY(QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words"))).has_value());
        QVERIFY(window.waitFor(QStringLiteral("COPIED"), kPasteArrives));
        QCOMPARE(window.text(), QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied meanwhile"));
    }

    // The previous contents go back only once the focused application has taken the text: on a
    // busy machine it may ask long after the keystroke, it may ask more than once (Chromium does),
    // and other clients read the clipboard meanwhile, as clipboard managers and clipboard syncs
    // do at each change of owner or on a timer; their reads take nothing for the window. The same
    // holds for PRIMARY in a terminal. Every answer the window gets is the dictation.
    void previousContentsWaitForTheFocusedApplication_data()
    {
        QTest::addColumn<QStringList>("window");  // the paste window's arguments; empty: the Qt window, held 1.5 s
        QTest::addColumn<QStringList>("reader");  // a clipboard reader's arguments; empty: none
        QTest::newRow("asks 1.5 s after its Ctrl+V") << QStringList{"--ask-after", "1500"} << QStringList{};
        QTest::newRow("asks at once and again 0.6 s later") << QStringList{"--ask-after", "0,600"} << QStringList{};
        QTest::newRow("Qt window held 1.5 s after the keystroke") << QStringList{} << QStringList{};
        QTest::newRow("reader 300 ms after each change of owner") << QStringList{"--ask-after", "1500"}
                                                                  << QStringList{"--after-change", "300"};
        QTest::newRow("reader every 100 ms") << QStringList{"--ask-after", "1500"} << QStringList{"--every", "100"};
        QTest::newRow("terminal pasting PRIMARY, asks 1.5 s after") << QStringList{"--class", "URxvt", "--ask-after", "1500"}
                                                                     << QStringList{"--every", "100"};
        // Its client is not the one that made the top level it sits in.
        QTest::newRow("window without a class embedded from another client") << QStringList{"--embedded"} << QStringList{};
        QTest::newRow("asks for the text inside MULTIPLE, 1.5 s after its Ctrl+V") << QStringList{"--multiple", "--ask-after", "1500"}
                                                                                     << QStringList{"--every", "100"};
    }
    void previousContentsWaitForTheFocusedApplication()
    {
        QFETCH(QStringList, window);
        QFETCH(QStringList, reader);
        QVERIFY(ownByXclip("copied before"));
        const bool primary = window.contains(QStringLiteral("URxvt"));
        if (primary) {
            QCOMPARE(xclip({QStringLiteral("-i")}, "selected before", QStringLiteral("primary")).exitCode, 0);
            QTRY_COMPARE_WITH_TIMEOUT(primaryData(), QByteArray("selected before"), 10000);
        }
        std::optional<TargetWindowProcess> readerProcess;
        if (!reader.isEmpty()) QVERIFY(readerProcess.emplace(reader, TargetWindowProcess::Program::ClipboardReader).start());
        TargetWindowProcess target(window, window.isEmpty() ? TargetWindowProcess::Program::QtWindow
                                                           : TargetWindowProcess::Program::PasteWindow);
        QVERIFY(target.start());
        const auto pid = pid_t(target.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        const std::unique_ptr<TextInserter> inserter = newInserter();
        if (window.isEmpty()) {
            QObject::connect(inserter.get(), &TextInserter::keystrokeSent, [pid] {
                ::kill(pid, SIGSTOP);
                QTimer::singleShot(1500, [pid] { ::kill(pid, SIGCONT); });
            });
        }
        Log::Capture log;
        const auto inserted = QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words")));
        QVERIFY2(inserted.has_value(), logName(inserted.error()));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("dictated words"), kPasteArrives);
        for (const QString& answer : target.lines(QStringLiteral("GOT "))) QCOMPARE(answerText(answer), QStringLiteral("dictated words"));
        QCOMPARE(target.lines(QStringLiteral("GOT ")).size(), window.isEmpty() ? 0 : int(window.last().count(u',')) + 1);
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        if (primary) QCOMPARE(primaryData(), QByteArray("selected before"));
        // The readers were there and read.
        if (readerProcess) QTRY_VERIFY_WITH_TIMEOUT(!readerProcess->lines(QStringLiteral("READ ")).isEmpty(), kPasteArrives);
    }

    // A window that never asks for the text (it takes no paste, or hangs), while another client
    // reads the clipboard all along: the caller learns that the window did not take it, and the
    // text stays on the clipboard, still concealed, for the user to paste by hand.
    void windowThatNeverAsksIsToldAndTheTextStays()
    {
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess reader({QStringLiteral("--every"), QStringLiteral("100")}, TargetWindowProcess::Program::ClipboardReader);
        QVERIFY(reader.start());
        TargetWindowProcess target({QStringLiteral("--never")}, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(target.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        const auto inserted = QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words")));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error(), PasteError::NotTaken);
        QCOMPARE(target.keys(), QStringList{QStringLiteral("Ctrl+V")});
        QCOMPARE(target.lines(QStringLiteral("LISTED")).size(), 1);  // it looked at the formats, and took none
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QVERIFY(reader.lines(QStringLiteral("READ ")).contains(QStringLiteral("dictated%20words")));
    }

    // A paste into another application that follows while the one before waits for its window is
    // not held by that wait: it goes at once. The first window still gets its own text whenever it asks, also after the
    // second paste; what the clipboard held before the first goes back once both are done. The
    // first is told as replaced if its window had not asked within kTakeTimeout.
    void nextPasteIsNotHeldByTheWaitOfTheOneBefore_data()
    {
        QTest::addColumn<QStringList>("first");  // the first paste window's arguments
        QTest::addColumn<bool>("firstTaken");
        QTest::newRow("first window never asks") << QStringList{"--never"} << false;
        // It asks every 0.4 s for 10 s: the first paste is still waiting for quiet when the next goes.
        QStringList everyFewTenths;
        for (int ms = 0; ms <= 10000; ms += 400) everyFewTenths << QString::number(ms);
        QTest::newRow("first window asked, not yet quiet") << QStringList{"--ask-after", everyFewTenths.join(u',')} << true;
    }
    void nextPasteIsNotHeldByTheWaitOfTheOneBefore()
    {
        QFETCH(QStringList, first);
        QFETCH(bool, firstTaken);
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess second;
        QVERIFY(second.start());
        TargetWindowProcess firstWindow(first, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(firstWindow.start());  // and takes the focus
        const std::unique_ptr<TextInserter> inserter = newInserter();
        Log::Capture log;
        const auto firstResult = inBackground(inserter->insertText(QStringLiteral("first words")));
        if (firstTaken) QVERIFY(firstWindow.waitFor(QStringLiteral("GOT "), kPasteArrives));
        else QVERIFY(firstWindow.waitFor(QStringLiteral("KEY "), kPasteArrives));
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Parlanscribe test target"),
                                                      QStringLiteral("windowfocus"), QStringLiteral("--sync")}).exitCode, 0);
        const auto inserted = QCoro::waitFor(inserter->insertText(QStringLiteral("second words")));
        QVERIFY2(inserted.has_value(), logName(inserted.error()));
        QTRY_COMPARE_WITH_TIMEOUT(second.text(), QStringLiteral("second words"), kPasteArrives);
        QTRY_VERIFY_WITH_TIMEOUT(firstResult->has_value(), kPasteArrives);
        QCOMPARE((*firstResult)->has_value(), firstTaken);
        if (!firstTaken) QCOMPARE((*firstResult)->error(), PasteError::ReplacedBeforeTaken);
        const QStringList answers = firstWindow.lines(QStringLiteral("GOT "));
        QCOMPARE(answers.size(), firstTaken ? int(first.last().count(u',')) + 1 : 0);
        for (const QString& answer : answers) QCOMPARE(answerText(answer), QStringLiteral("first words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QCOMPARE(log.lines().filter(QStringLiteral("Previous clipboard contents restored")).size(), 1);
    }

    // Two pastes in a row into a window that asks for them late, as a busy one does: the formats
    // and the text of each Ctrl+V 8 s and 12 s after the first; the formats at once and the text
    // 1.2 s or 8 s later; or stopped from before the first keystroke until 3 s after it. Beside a
    // clipboard manager or a clipboard sync reading meanwhile, and however its requests are
    // stamped, the second keystroke goes only once the window has taken the first paste; each
    // Ctrl+V gets its own text, the second after a blank, and never what the clipboard held
    // before, which is back once both are in. The same for a terminal that pastes PRIMARY.
    void lateWindowGetsTheTextOfEachKeystroke_data()
    {
        QTest::addColumn<QStringList>("window");  // the paste window's arguments
        QTest::addColumn<QStringList>("reader");  // a clipboard reader's; empty: none
        QTest::addColumn<int>("stoppedMs");       // stopped until this long after the first keystroke; 0: never
        const QStringList late{"--late", "8000,12000", "--time"};
        const QStringList afterChange{"--after-change", "300"}, every{"--every", "100"};
        QTest::newRow("stamped with the key event's time, as GTK, Qt and xterm do") << late + QStringList{"key"} << QStringList{} << 0;
        QTest::newRow("stamped with no time, as Chromium does") << late + QStringList{"none"} << QStringList{} << 0;
        QTest::newRow("stamped when asked, as Firefox does") << late + QStringList{"asked"} << QStringList{} << 0;
        QTest::newRow("first request stamped with the key event's time, the rest when asked")
            << late + QStringList{"key-then-asked"} << QStringList{} << 0;
        QTest::newRow("formats stamped with the key event's time, the text with none, reader every 100 ms")
            << late + QStringList{"key-then-none"} << every << 0;
        QTest::newRow("terminal pasting PRIMARY, stamped with no time") << late + QStringList{"none", "--class", "URxvt"}
                                                                        << QStringList{} << 0;
        QTest::newRow("text 1.2 s after the formats, no time, reader 300 ms after each change of owner")
            << QStringList{"--ask-after", "1200", "--time", "none"} << afterChange << 0;
        QTest::newRow("text 1.2 s after the formats, stamped when asked, reader every 100 ms")
            << QStringList{"--ask-after", "1200", "--time", "asked"} << every << 0;
        QTest::newRow("text 8 s after the formats, no time, reader every 100 ms")
            << QStringList{"--ask-after", "8000", "--time", "none"} << every << 0;
        QTest::newRow("text 8 s after the formats, stamped when asked, reader 300 ms after each change of owner")
            << QStringList{"--ask-after", "8000", "--time", "asked"} << afterChange << 0;
        QTest::newRow("stopped across both pastes, no time") << QStringList{"--time", "none"} << every << 3000;
        QTest::newRow("stopped across both pastes, stamped when asked") << QStringList{"--time", "asked"} << afterChange << 3000;
    }
    void lateWindowGetsTheTextOfEachKeystroke()
    {
        QFETCH(QStringList, window);
        QFETCH(QStringList, reader);
        QFETCH(int, stoppedMs);
        const bool primary = window.contains(QStringLiteral("URxvt"));
        QVERIFY(ownByXclip("copied before"));
        if (primary) {
            QCOMPARE(xclip({QStringLiteral("-i")}, "selected before", QStringLiteral("primary")).exitCode, 0);
            QTRY_COMPARE_WITH_TIMEOUT(primaryData(), QByteArray("selected before"), 10000);
        }
        std::optional<TargetWindowProcess> readerProcess;
        if (!reader.isEmpty()) QVERIFY(readerProcess.emplace(reader, TargetWindowProcess::Program::ClipboardReader).start());
        TargetWindowProcess target(window, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(target.start());
        const auto pid = pid_t(target.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QSignalSpy sent(inserter.get(), &TextInserter::keystrokeSent);
        if (stoppedMs > 0) {
            // Its key events wait in its queue, as those of a window the scheduler has not run.
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            QObject::connect(inserter.get(), &TextInserter::keystrokeSent, inserter.get(), [&sent, pid, stoppedMs, inserter = inserter.get()] {
                if (sent.size() == 1) QTimer::singleShot(stoppedMs, inserter, [pid] { ::kill(pid, SIGCONT); });
            });
        }
        Log::Capture log;
        const auto firstResult = inBackground(inserter->insertText(QStringLiteral("first words")));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kPasteArrives);
        qsizetype answeredBeforeSecond = -1;
        const auto second = QCoro::waitFor(inserter->insertText(QStringLiteral("second words"), [&] {
            answeredBeforeSecond = target.lines(QStringLiteral("GOT ")).size();
        }));
        QCOMPARE(answeredBeforeSecond, 1);
        QVERIFY(log.contains(QStringLiteral("The focused application has not taken the previous paste yet")));
        QTRY_COMPARE_WITH_TIMEOUT(target.lines(QStringLiteral("GOT ")).size(), 2, kPasteArrives);
        const QStringList answers = target.lines(QStringLiteral("GOT "));
        QCOMPARE(answerText(answers.at(0)), QStringLiteral("first words"));
        QCOMPARE(answerText(answers.at(1)), QStringLiteral(" second words"));
        QCOMPARE(target.text(), QStringLiteral("first words second words"));
        QVERIFY2(second.has_value(), logName(second.error()));
        QTRY_VERIFY_WITH_TIMEOUT(firstResult->has_value(), kPasteArrives);
        QVERIFY2((*firstResult)->has_value(), logName((*firstResult)->error()));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        if (primary) QCOMPARE(primaryData(), QByteArray("selected before"));
        if (readerProcess) QTRY_VERIFY_WITH_TIMEOUT(!readerProcess->lines(QStringLiteral("READ ")).isEmpty(), kPasteArrives);
    }

    // A real browser whose browser process is stopped from before a paste's keystroke until 3 s
    // after it, while the next paste follows: the next keystroke waits until the browser has
    // taken the first paste, so each Ctrl+V pastes its own dictation, neither is told as not
    // pasted, and the clipboard holds what it held before once both are in.
    void stoppedBrowserTakesEachPasteInTurn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Chromium") << int(BrowserProcess::Kind::Chromium);
        QTest::newRow("Firefox ESR") << int(BrowserProcess::Kind::Firefox);
    }
    void stoppedBrowserTakesEachPasteInTurn()
    {
        QFETCH(int, kind);
        QVERIFY(ownByXclip("copied before"));
        BrowserProcess browser{BrowserProcess::Kind(kind)};
        QVERIFY2(browser.start(), qPrintable(browser.output()));
        const auto pid = pid_t(browser.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QSignalSpy sent(inserter.get(), &TextInserter::keystrokeSent);
        QObject::connect(inserter.get(), &TextInserter::keystrokeSent, inserter.get(), [&sent, pid, inserter = inserter.get()] {
            if (sent.size() == 1) QTimer::singleShot(3000, inserter, [pid] { ::kill(pid, SIGCONT); });
        });
        Log::Capture log;
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const auto firstResult = inBackground(inserter->insertText(QStringLiteral("first words")));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, kPasteArrives);
        const auto second = QCoro::waitFor(inserter->insertText(QStringLiteral("second words")));
        QVERIFY2(second.has_value(), logName(second.error()));
        QVERIFY(log.contains(QStringLiteral("The focused application has not taken the previous paste yet")));
        QTRY_COMPARE_WITH_TIMEOUT(browser.text(), QStringLiteral("first words second words"), kPasteArrives);
        QTRY_VERIFY_WITH_TIMEOUT(firstResult->has_value(), kPasteArrives);
        QVERIFY2((*firstResult)->has_value(), logName((*firstResult)->error()));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
    }

    // A window that asks once more for the text of a paste it took, stamped with that keystroke's
    // time, after that paste has ended and while the next one waits for its own request: that is
    // not the next paste's request. The window gets the next text when it handles its keystroke,
    // and only then does the previous clipboard come back.
    void repeatedRequestForAnEndedPasteIsNotTheNextOnes()
    {
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess window({QStringLiteral("--late"), QStringLiteral("0,6000"), QStringLiteral("--again"), QStringLiteral("3000")},
                                   TargetWindowProcess::Program::PasteWindow);
        QVERIFY(window.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        Log::Capture log;
        const auto first = QCoro::waitFor(inserter->insertText(QStringLiteral("first words")));
        QVERIFY2(first.has_value(), logName(first.error()));
        const auto second = QCoro::waitFor(inserter->insertText(QStringLiteral("second words")));
        QVERIFY2(second.has_value(), logName(second.error()));
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("first words second words"), kPasteArrives);
        QCOMPARE(window.lines(QStringLiteral("GOT ")).size(), 3);
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QCOMPARE(log.lines().filter(QStringLiteral("Previous clipboard contents restored")).size(), 2);
    }

    // A dictation follows the previous one after a blank only where the window took that one: not
    // after one it skipped or never asked for (what stays on the clipboard for the user to paste
    // by hand has no blank either), and not in a new window that the display gave the id of the
    // window that took it. A window that skipped a Ctrl+V gets the next one's text, however it
    // stamps its requests; the user learns that the first was not pasted, and its text is on the
    // clipboard afterwards, as they are told.
    void noBlankAfterAPasteTheWindowDidNotTake_data()
    {
        QTest::addColumn<QStringList>("window");
        QTest::addColumn<QByteArray>("left");  // on the clipboard at the end
        QTest::newRow("window skipped the first paste") << QStringList{"--skip-first"} << QByteArray("text one");
        QTest::newRow("window skipped the first paste, no time") << QStringList{"--skip-first", "--time", "none"} << QByteArray("text one");
        QTest::newRow("window never asks") << QStringList{"--never"} << QByteArray("text two");
        QTest::newRow("a new window with the id of the one that took it") << QStringList{"--recreate"} << QByteArray("copied before");
    }
    void noBlankAfterAPasteTheWindowDidNotTake()
    {
        QFETCH(QStringList, window);
        QFETCH(QByteArray, left);
        const bool never = window.contains(QStringLiteral("--never"));
        const bool recreated = window.contains(QStringLiteral("--recreate"));
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess target(window, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(target.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        const auto firstResult = inBackground(inserter->insertText(QStringLiteral("text one")));
        if (recreated) {
            QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("text one"), kPasteArrives);
            QVERIFY(target.waitFor(QStringLiteral("READY"), kPasteArrives));  // the new window, with the focus
        } else {
            QVERIFY(target.waitFor(QStringLiteral("KEY "), kPasteArrives));
        }
        const auto second = QCoro::waitFor(inserter->insertText(QStringLiteral("text two")));
        QTRY_VERIFY_WITH_TIMEOUT(firstResult->has_value(), kPasteArrives);
        QCOMPARE((*firstResult)->has_value(), recreated);
        if (!recreated) QCOMPARE((*firstResult)->error(), PasteError::NotTaken);
        if (never) {
            QVERIFY(!second);
            QCOMPARE(second.error(), PasteError::NotTaken);
        } else {
            QVERIFY2(second.has_value(), logName(second.error()));
            QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("text two"), kPasteArrives);
        }
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), left);
    }

    // A quit during the paste keeps the text on the clipboard as plain text, as copy-only mode
    // leaves it; a window that asks for it after that still gets it. The toolkit stamps that write
    // with the time of the latest event it had (here a change of one of this process's windows,
    // as the panel's going brings), later than the keystroke, and on its own would refuse a
    // request stamped with the keystroke's time.
    void windowAskingAfterAQuitGetsTheText()
    {
        QVERIFY(ownByXclip("copied before"));
        QWindow own;
        own.setGeometry(600, 400, 100, 100);
        own.setFlag(Qt::WindowDoesNotAcceptFocus);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        TargetWindowProcess window({QStringLiteral("--ask-after"), QStringLiteral("1500")}, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(window.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        QObject::connect(inserter.get(), &TextInserter::keystrokeSent, inserter.get(), [&] {
            own.setTitle(QStringLiteral("changed after the keystroke"));
            QTimer::singleShot(300, inserter.get(), [&] {
                inserter->keepSelections();
                inserter->copyToClipboard(QStringLiteral("dictated words"));
            });
        });
        QVERIFY(QCoro::waitFor(inserter->insertText(QStringLiteral("dictated words"))).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("dictated words"), kPasteArrives);
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
        QVERIFY(!clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    void waitsForHeldModifiersBeforePasting()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        // The user is still on Shift from the hotkey: Ctrl+Shift+V would not paste.
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}).exitCode, 0);
        auto insertion = inserter->insertText(QStringLiteral("dictated words"));
        QTest::qWait(300);
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")}).exitCode, 0);
        QVERIFY(QCoro::waitFor(std::move(insertion)).has_value());
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), QStringLiteral("dictated words"), kPasteArrives);
    }

    void failedPasteLeavesTheConcealedTextOnTheClipboard()
    {
        QVERIFY(ownByXclip("copied before"));
        qputenv("WAYLAND_DISPLAY", "wayland-0");  // no synthetic paste in such a session
        TextInserter inserter(createDesktopSession()->createPasteKeystroke(), createBlindUserInputWatch(),
                              createBlindSelectionRequestWatch());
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
        const std::unique_ptr<TextInserter> inserter = newInserter();
        inserter->copyToClipboard(QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
        QVERIFY(!clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    void emptyTextTouchesNothing()
    {
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess window;
        QVERIFY(window.start());
        const std::unique_ptr<TextInserter> inserter = newInserter();
        inserter->copyToClipboard(QString());
        QVERIFY(QCoro::waitFor(inserter->insertText(QString())).has_value());
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QVERIFY(!window.waitFor(QStringLiteral("TEXT "), 300));
    }
};

PARLANSCRIBE_X11_TEST_MAIN(TextInserterTest)
#include "TextInserterTest.moc"
