#include "base/Log.h"
#include "dictation/TextInserter.h"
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
#include <QSet>
#include <QTest>

#include <optional>

using Formats = std::vector<std::pair<QString, QByteArray>>;
Q_DECLARE_METATYPE(Formats)

// The clipboard is read back with xclip, a client of its own, exactly as another application
// would read it; this process keeps serving it while xclip runs.
class TextInserterTest : public QObject {
    Q_OBJECT
private:
    const std::unique_ptr<DesktopSession> m_session = createDesktopSession();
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
        TextInserter inserter(m_session->createPasteKeystroke());
        const auto inserted = QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words")));
        QVERIFY(inserted.has_value());
        QTRY_COMPARE(window.text(), QStringLiteral("dictated words"));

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
            QCOMPARE(primaryData(), primary);
        }
        TerminalProcess terminal(program);
        QVERIFY(terminal.start());

        const QString text = QStringLiteral("Dictated wörds, 42 of them.");
        TextInserter inserter(m_session->createPasteKeystroke());
        QVERIFY(QCoro::waitFor(inserter.insertText(text)).has_value());
        QVERIFY2(terminal.waitForReceived(text.toUtf8().size()), terminal.received().toPercentEncoding().constData());
        QCOMPARE(terminal.received(), text.toUtf8());

        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QCOMPARE(primaryData(), primary.isEmpty() ? QByteArrayLiteral("<not available>") : primary);
    }

    // A keystroke now would reach no application's window: the user is told, and the text waits
    // on the clipboard.
    void noFocusedWindowFailsAndLeavesTheText_data()
    {
        QTest::addColumn<bool>("helperWindow");
        QTest::newRow("pointer over the empty desktop") << false;
        // What a window manager focuses while every window is minimised.
        QTest::newRow("unmanaged input-only window without a class") << true;
    }
    void noFocusedWindowFailsAndLeavesTheText()
    {
        QFETCH(bool, helperWindow);
        QVERIFY(ownByXclip("copied before"));
        focusTheEmptyDesktop();
        std::optional<HelperFocusWindow> helper;
        if (helperWindow) QVERIFY(helper.emplace().hasFocus());
        TextInserter inserter(m_session->createPasteKeystroke());
        const auto inserted = QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words")));
        QVERIFY(!inserted);
        QCOMPARE(inserted.error(), PasteError::NoFocusedWindow);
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
        TextInserter inserter(m_session->createPasteKeystroke());
        QVERIFY(QCoro::waitFor(inserter.insertText(first)).has_value());
        QTRY_COMPARE(window.text(), first);
        QVERIFY(QCoro::waitFor(inserter.insertText(second)).has_value());
        QTRY_COMPARE(window.text(), together);

        TargetWindowProcess other;  // takes the focus
        QVERIFY(other.start());
        QVERIFY(QCoro::waitFor(inserter.insertText(second)).has_value());
        QTRY_COMPARE(other.text(), second);
        QCOMPARE(window.text(), together);
    }

    void writeAfterThePasteIsKept()
    {
        QVERIFY(ownByXclip("copied before"));
        // The target copies something of its own the moment the paste arrives, well inside the
        // wait before the restore.
        TargetWindowProcess window({QStringLiteral("--copy-on-paste"), QStringLiteral("copied meanwhile")});
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke());
        QVERIFY(QCoro::waitFor(inserter.insertText(QStringLiteral("dictated words"))).has_value());
        QVERIFY(window.waitFor(QStringLiteral("COPIED")));
        QCOMPARE(window.text(), QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied meanwhile"));
    }

    void waitsForHeldModifiersBeforePasting()
    {
        TargetWindowProcess window;
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke());
        // The user is still on Shift from the hotkey: Ctrl+Shift+V would not paste.
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}).exitCode, 0);
        auto insertion = inserter.insertText(QStringLiteral("dictated words"));
        QTest::qWait(300);
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")}).exitCode, 0);
        QVERIFY(QCoro::waitFor(std::move(insertion)).has_value());
        QTRY_COMPARE(window.text(), QStringLiteral("dictated words"));
    }

    void failedPasteLeavesTheConcealedTextOnTheClipboard()
    {
        QVERIFY(ownByXclip("copied before"));
        qputenv("WAYLAND_DISPLAY", "wayland-0");  // no synthetic paste in such a session
        TextInserter inserter(createDesktopSession()->createPasteKeystroke());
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
        TextInserter inserter(m_session->createPasteKeystroke());
        inserter.copyToClipboard(QStringLiteral("dictated words"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("dictated words"));
        QVERIFY(!clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    void emptyTextTouchesNothing()
    {
        QVERIFY(ownByXclip("copied before"));
        TargetWindowProcess window;
        QVERIFY(window.start());
        TextInserter inserter(m_session->createPasteKeystroke());
        inserter.copyToClipboard(QString());
        QVERIFY(QCoro::waitFor(inserter.insertText(QString())).has_value());
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArray("copied before"));
        QVERIFY(!window.waitFor(QStringLiteral("TEXT "), 300));
    }
};

PARLANSCRIBE_X11_TEST_MAIN(TextInserterTest)
#include "TextInserterTest.moc"
