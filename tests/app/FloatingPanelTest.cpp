#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "app/FloatingPanel.h"
#include "app/TranscriptionView.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "speech/TextToSpeechService.h"
#include "base/L10n.h"
#include "support/TempHome.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingView.h"
#include "windows/onboarding/OnboardingWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// Runs xdotool against the test display: real X input, not Qt's synthetic events. Its output, or
// what went wrong instead, so that a comparison with the expected output names it.
QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A minute: on a loaded machine a tool's start alone takes seconds.
    if (!process.waitForFinished(60000)) return QStringLiteral("<xdotool did not end within a minute: %1>").arg(process.errorString());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("<xdotool failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()).trimmed());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Fixture {
    TempHome home;
    AppState appState;
    UpdateManager updates{QUrl(), QStringLiteral("1.0")};
    AppDelegate delegate{updates, QStringLiteral("1.0")};
    int stops = 0;

    TranscriptionView* newContent()
    {
        return new TranscriptionView(appState, {[this] { ++stops; }, {}, {}, {}});
    }
};

}  // namespace

class FloatingPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the test X display");
    }

    void panelNeverTakesTheKeyboardFromTheFocusedWindow()
    {
        QLineEdit editor;
        editor.setWindowTitle(QStringLiteral("editor"));
        editor.setGeometry(100, 100, 300, 40);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.setFocus();
        const QString editorWindow = QString::number(editor.winId());
        QTRY_COMPARE(xdotool({QStringLiteral("getwindowfocus")}), editorWindow);

        Fixture f;
        f.appState.setPipelineStatus(PipelineStatus::recording());
        f.delegate.showPanel(f.newContent());
        FloatingPanel* panel = f.delegate.floatingPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // A real click on Stop works but leaves the keyboard where it was.
        auto* stop = panel->findChild<QPushButton*>(QStringLiteral("stopButton"));
        const QPoint target = stop->mapToGlobal(stop->rect().center());
        QCOMPARE(xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()), QStringLiteral("click"),
                          QStringLiteral("1")}),
                 QString());
        QTRY_COMPARE(f.stops, 1);
        QTest::qWait(100);
        QCOMPARE(xdotool({QStringLiteral("getwindowfocus")}), editorWindow);
        QVERIFY(editor.isActiveWindow());

        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("typed")}), QString());
        QTRY_COMPARE(editor.text(), QStringLiteral("typed"));
        QVERIFY(!panel->isActiveWindow());
    }

    void panelSitsAboveTheScreenBottomAndKeepsItsBottomEdgeWhileGrowing()
    {
        Fixture f;
        f.appState.setPipelineStatus(PipelineStatus::recording());
        f.delegate.showPanel(f.newContent());
        FloatingPanel* panel = f.delegate.floatingPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect shown = panel->geometry();
        QCOMPARE(shown.y() + shown.height(), area.y() + area.height() - AppDelegate::kBottomOffset);
        QVERIFY(qAbs(shown.center().x() - area.center().x()) <= 1);

        f.appState.setConfirmedText(QStringLiteral("A sentence that keeps going. ").repeated(12));
        QTRY_VERIFY(panel->geometry().height() > shown.height());
        QCOMPARE(panel->geometry().bottom(), shown.bottom());
        QCOMPARE(panel->geometry().x(), shown.x());

        f.appState.setConfirmedText(QStringLiteral("Short."));
        QTRY_VERIFY(panel->geometry().height() < shown.height() + 30);
        QCOMPARE(panel->geometry().bottom(), shown.bottom());
    }

    // The first-run guide and the panel side by side: on the 1280×800 screen of the README's
    // set-up (with a taskbar below or above) and larger ones, the panel at any size it grows to
    // stays off the guide (its frame taken a little larger, as a window manager draws it).
    void panelPlacedBesideTheGuideNeverMeetsIt_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 800);
        QTest::newRow("1280x800, taskbar below") << QRect(0, 0, 1280, 770);
        QTest::newRow("1280x800, taskbar above") << QRect(0, 30, 1280, 770);
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 740);
        QTest::newRow("1920x1080, second screen") << QRect(1920, 0, 1920, 1050);
    }
    void panelPlacedBesideTheGuideNeverMeetsIt()
    {
        QFETCH(QRect, area);
        const QSize frame(OnboardingView::kWidth + 8, OnboardingView::kHeight + 36);
        const QRect guide(AppDelegate::besidePanel(area, frame), frame);
        QVERIFY(area.contains(guide));
        for (const QSize size : {QSize(TranscriptionView::kMinimumWidth, 60), QSize(400, 150),
                                 QSize(TranscriptionView::kMaximumWidth, TranscriptionView::kMaximumHeight)}) {
            const QPoint origin = AppDelegate::panelOrigin(area, size, guide);
            // As it grows, the panel keeps its left and bottom edges.
            const QRect widest(origin.x(), origin.y() + size.height() - TranscriptionView::kMaximumHeight,
                               TranscriptionView::kMaximumWidth, TranscriptionView::kMaximumHeight);
            QVERIFY(area.contains(widest));
            QVERIFY2(!widest.intersects(guide), qPrintable(QStringLiteral("%1,%2").arg(origin.x()).arg(origin.y())));
            QCOMPARE(origin.y() + size.height(), area.bottom() + 1 - AppDelegate::kBottomOffset);
        }
        // With no window to keep clear of, the panel stays where it always was.
        QCOMPARE(AppDelegate::panelOrigin(area, QSize(400, 100), std::nullopt).x(), area.center().x() + 1 - 200);
    }

    // The real windows on the test screen: the guide on its test step and the panel of a running
    // dictation, its text growing. No button of the guide is ever under the panel.
    void panelNeverCoversTheGuidesButtons()
    {
        Fixture f;
        TranscriptionHistoryManager history;
        TextToSpeechService speech;
        RecognitionModel model;
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        AppCoordinator dictation(f.appState, history, speech, model, *session);
        std::unique_ptr<QWidget> guide(createOnboardingWindow(
            f.appState, dictation, {}, [&](QWidget* window) { f.delegate.placeBesidePanel(window); }));
        guide->show();
        QVERIFY(QTest::qWaitForWindowExposed(guide.get()));
        auto* onboarding = guide->findChild<OnboardingCoordinator*>();
        while (onboarding->currentStep() != OnboardingStep::TestTranscription) onboarding->advance();

        f.appState.setPipelineStatus(PipelineStatus::recording());
        f.delegate.showPanel(f.newContent());
        FloatingPanel* panel = f.delegate.floatingPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        for (const QString& text : {QString(), QStringLiteral("A sentence that keeps going. ").repeated(14)}) {
            f.appState.setConfirmedText(text);
            f.appState.setCurrentTranscription(text);
            QTest::qWait(200);
            int buttons = 0;
            for (const QPushButton* button : guide->findChildren<QPushButton*>()) {
                if (!button->isVisible()) continue;
                ++buttons;
                const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                QVERIFY2(!onScreen.intersects(panel->frameGeometry()), qPrintable(button->objectName()));
            }
            QVERIFY(buttons > 0);
        }
    }

    void panelIsMadeOnceAndHidingUnpinsIt()
    {
        Fixture f;
        f.delegate.hidePanel();  // nothing to hide yet
        QVERIFY(!f.delegate.floatingPanel());

        f.delegate.showPanel(f.newContent());
        FloatingPanel* first = f.delegate.floatingPanel();
        first->setFrame(QRectF(20, 30, first->width(), first->height()));  // a drag to elsewhere
        f.delegate.showPanel(f.newContent());
        QCOMPARE(f.delegate.floatingPanel(), first);
        QTRY_COMPARE(first->findChildren<TranscriptionView*>().size(), 1);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(first->geometry().bottom() + 1, area.bottom() + 1 - AppDelegate::kBottomOffset);  // re-centred

        f.delegate.applicationWillTerminate();
        QVERIFY(first->isHidden());
        QVERIFY(!first->pinnedBottom());
    }

    // A window manager reads these when the panel is mapped: no taskbar or pager entry, and on
    // every workspace; each show sets them again (a window manager drops them on unmap).
    void panelSkipsTheTaskbarAndIsOnEveryWorkspace()
    {
        Fixture f;
        for (int show = 0; show < 2; ++show) {
            f.delegate.showPanel(f.newContent());
            FloatingPanel* panel = f.delegate.floatingPanel();
            QTRY_VERIFY(panel->isVisible());
            const QString id = QString::number(panel->winId());
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE"),
                                                  QStringLiteral("_NET_WM_DESKTOP")});
            QVERIFY(xprop.waitForFinished(5000));
            const QString properties = QString::fromUtf8(xprop.readAllStandardOutput());
            for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY",
                                      "_NET_WM_STATE_ABOVE"})
                QVERIFY2(properties.contains(QLatin1String(state)), qPrintable(properties));
            QVERIFY2(properties.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295")), qPrintable(properties));
            f.delegate.hidePanel();
            // What a window manager does to a withdrawn window.
            QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-remove"),
                                                        QStringLiteral("_NET_WM_STATE")});
        }
    }
};

QTEST_MAIN(FloatingPanelTest)
#include "FloatingPanelTest.moc"
