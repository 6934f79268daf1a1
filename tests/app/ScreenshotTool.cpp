// Renders every window and panel state of the desktop shell to PNG files, for review:
//   parlanscribe-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder, so the user's settings and history are never touched.

#include "dictation/ModelManagerError.h"
#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "app/FailureNotifier.h"
#include "app/UserNotifier.h"
#include "windows/common/AppIcons.h"
#include "app/FloatingPanel.h"
#include "app/LauncherWindow.h"
#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "app/TranscriptionView.h"
#include "app/UpdateAlert.h"
#include "base/L10n.h"
#include "dictation/HotkeyManager.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/HotkeyError.h"
#include "platform/session/PasteError.h"
#include "speech/TextToSpeechService.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingWindow.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Set once in main from the first argument, before the first picture is taken; save() resolves its
// file names against it.
QString g_output;

// Takes a name without its ending and writes it as PNG into g_output. A path on stdout means that
// file was written; one that could not be written goes to stderr, and the run carries on with the
// next picture.
void save(const QImage& image, const QString& name)
{
    const QString path = QDir(g_output).filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// The panel over a desktop-like backdrop, so its rounded translucent surface shows as it would.
void savePanel(FloatingPanel& panel, const QString& name)
{
    QTest::qWait(150);  // layout, spinner and meter animations settle
    // grab() has the panel paint itself into a pixmap, so windows lying over it on the screen do
    // not show in the picture.
    const QPixmap shot = panel.grab();
    const QSize margin(48, 40);
    // A pixmap's size counts device pixels, so it is divided by the pixel ratio to get the size
    // drawPixmap will fill. At ratio 2 a shot of 600 x 200 counts as 300 x 100, and with the
    // margin on both sides the canvas is 396 x 180.
    QImage canvas(shot.size() / shot.devicePixelRatio() + margin * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QLinearGradient backdrop(0, 0, canvas.width(), canvas.height());
    backdrop.setColorAt(0, QColor(0x6d, 0x83, 0xc7));
    backdrop.setColorAt(0.55, QColor(0xc9, 0x8f, 0xb4));
    backdrop.setColorAt(1, QColor(0xe9, 0xc2, 0x8f));
    // A new QImage holds uninitialised memory, so the backdrop has to cover the whole canvas
    // before anything else is drawn.
    painter.fillRect(canvas.rect(), backdrop);
    painter.setPen(QColor(255, 255, 255, 120));
    painter.drawText(QRect(14, 8, canvas.width(), 24), QStringLiteral("Other application window"));
    // Drawn last: the panel's translucent pixels blend with the backdrop and the caption already
    // on the canvas.
    painter.drawPixmap(QPoint(margin.width(), margin.height()), shot);
    painter.end();
    save(canvas, name);
}

// For windows that need no backdrop. The wait runs the event loop, so repaints and layout changes
// queued by the state changes just before are done when the widget is grabbed. The grab holds the
// widget's own content, without the window manager's frame.
void saveWidget(QWidget& widget, const QString& name)
{
    QTest::qWait(100);
    save(widget.grab().toImage(), name);
}

// One sheet with the application icon on the left and one column for each tray icon: a dark tile
// above a light one, with the icon at 44 and at 22 pixels on both, so that its contrast can be
// judged on either kind of panel.
void saveIcons()
{
    QImage sheet(560, 200, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf4, 0xf4, 0xf6));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    AppIcons::icon(QStringLiteral("AppIcon")).paint(&painter, QRect(16, 16, 168, 168));
    const QStringList tray{QStringLiteral("MenuBarIcon"), QStringLiteral("MenuBarIconActive"), QStringLiteral("MenuBarIconError")};
    for (int i = 0; i < tray.size(); ++i) {
        // Columns are 115 apart and 100 wide, so the three start at 210, 325 and 440 and the last
        // ends at 540, inside the 560 of the sheet. Another tray icon needs a wider sheet.
        const QRect dark(210 + i * 115, 16, 100, 80), light(210 + i * 115, 104, 100, 80);
        painter.fillRect(dark, QColor(0x24, 0x24, 0x28));
        painter.fillRect(light, QColor(0xe6, 0xe6, 0xea));
        // Within a tile starting at y 16, the large icon takes 22 to 66 and the small one 70 to
        // 92, so they do not touch and both end above the tile's edge at 96.
        AppIcons::icon(tray[i]).paint(&painter, QRect(dark.center().x() - 22, dark.y() + 6, 44, 44));
        AppIcons::icon(tray[i]).paint(&painter, QRect(light.center().x() - 22, light.y() + 6, 44, 44));
        AppIcons::icon(tray[i]).paint(&painter, QRect(dark.center().x() - 11, dark.y() + 54, 22, 22));
        AppIcons::icon(tray[i]).paint(&painter, QRect(light.center().x() - 11, light.y() + 54, 22, 22));
    }
    painter.end();
    save(sheet, QStringLiteral("icons"));
}

// popup() returns at once, whereas exec() would block until somebody closed the menu. The wait
// lets it be laid out and painted, and hiding it afterwards keeps it from lying over what is shown
// next.
void saveMenu(QMenu& menu, const QString& name)
{
    menu.popup(QPoint(40, 40));
    QTest::qWait(150);
    save(menu.grab().toImage(), name);
    menu.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the folder is deleted only after the objects below,
    // which may still have files in it, are gone.
    QTemporaryDir home;
    // Both variables must be set before the application, the state and the history are built,
    // since a path worked out earlier would point into the user's real folders.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    // Checked after QApplication is built, because it takes the options it knows, such as
    // -platform, out of argc and argv. What is left are the tool's own arguments.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [LANGUAGE]\n", argv[0]);
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    // Without a language the pictures are in English, not in the language of the machine, so runs
    // on different machines can be compared.
    const QLocale locale = argc > 2 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale(QLocale::English);
    QLocale::setDefault(locale);  // numbers and sizes too, as a desktop in that language shows them
    // Installed before the first window is built, so that texts looked up during construction are
    // already in the chosen language.
    L10n::install(locale);

    // This one state is shared by the panel, the menu, the launcher and the guide. Values stay set
    // from one picture to the next, so each section must reset what the one before it left behind;
    // moving a section changes what its pictures show.
    AppState appState;
    TranscriptionHistoryManager history;
    // The .invalid domain is reserved and never resolves, so a check for updates cannot reach a
    // real server from here.
    UpdateManager updates(QUrl(QStringLiteral("https://updates.invalid/feed.json")), QStringLiteral("0.1.0"));
    AppDelegate delegate(updates, QStringLiteral("0.1.0"));
    delegate.applicationDidFinishLaunching();

    const QString confirmed = QStringLiteral("Let's meet on Thursday at ten to go over the release notes,");
    const QString pending = QStringLiteral("and bring the draft");
    // Builds a new view over the shared state and hands it to the delegate. The callbacks are
    // empty because nothing here clicks a button. Later pictures change only the state, and the
    // view follows it.
    auto showPanel = [&] { delegate.showPanel(new TranscriptionView(appState, {})); };

    // The panel picks its buttons from the status and the insertion mode together, so the mode is
    // fixed before the first picture.
    appState.updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::CopyOnly; });
    appState.setPipelineStatus(PipelineStatus::recording());
    showPanel();
    // Sent once the panel is there, since the meter draws the level changes it is told of. With no
    // text yet, the panel shows its listening row.
    appState.setAudioLevel(0.15f);
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-recording-listening"));

    appState.setPipelineStatus(PipelineStatus::transcribing());
    appState.setConfirmedText(confirmed);
    // Pending text is drawn as blocks in place of its letters, so this picture has both kinds of
    // text side by side.
    appState.setPendingText(pending);
    // Each change of level pushes one bar in from the right and drops the oldest on the left,
    // while a repeated level moves nothing. Five differing levels therefore fill the five bars as
    // 0.2, 0.55, 0.9, 0.4, 0.7, and the earlier 0.15 is gone.
    for (float level : {0.2f, 0.55f, 0.9f, 0.4f, 0.7f}) {
        appState.setAudioLevel(level);
        QTest::qWait(120);
    }
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-recording"));

    // This status replaces the Stop button with the progress bar and its Skip button, whatever the
    // insertion mode. The whole sentence is now confirmed, so the pending part is emptied to keep
    // it from appearing twice.
    appState.setPipelineStatus(PipelineStatus::retranscribing());
    appState.setConfirmedText(confirmed + QStringLiteral(" and bring the draft."));
    appState.setPendingText(QString());
    appState.setRetranscriptionProgress(0.45);
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-retranscribing"));
    // A short dictation's final pass, before it has any words to show.
    appState.setConfirmedText(QString());
    appState.setRetranscriptionProgress(0.3);
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-retranscribing-no-text"));
    // No measure of how far: the stop before the pass begins, the live text's completion after it.
    appState.setRetranscriptionProgress(AppState::kProgressUnknown);
    QTest::qWait(450);  // the segment well into the groove
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-retranscribing-working"));

    // The mode shows only once the final pass is over: while the status is retranscribing, the
    // progress controls win over Insert and Cancel. Hence both the mode and the status change
    // here.
    appState.updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::InsertOnButton; });
    appState.setPipelineStatus(PipelineStatus::idle());
    appState.setAudioLevel(0);
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-insert"));

    appState.setConfirmedText(QString());
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-insert-empty"));

    // Back to copying, because in the insert-on-button mode an error status would still bring up
    // the Insert and Cancel buttons.
    appState.updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::CopyOnly; });
    appState.setConfirmedText(QStringLiteral("The meeting moved to Friday."));
    // pasteFailed is given the key of the message, whereas hotkeyUnavailable further down is given
    // the text already looked up. Mixing them up would put a bare key on the screen or look up a
    // finished sentence.
    appState.setPipelineStatus(PipelineStatus::error(AppError::pasteFailed(localisationKey(PasteError::NoFocusedWindow))));
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-error"));

    appState.setPipelineStatus(PipelineStatus::recording());
    // The sentences are numbered 1 to 14, so the picture tells which of them are still visible and
    // that the oldest were the ones cut off.
    QString longText;
    for (int i = 0; i < 14; ++i)
        longText += QStringLiteral("Sentence %1 of a long dictation keeps going so the panel must show its newest lines. ").arg(i + 1);
    appState.setConfirmedText(longText.trimmed());
    appState.setPendingText(QStringLiteral("still being recognised"));
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-long"));

    // Megabytes of text (a dictionary entry gone wild): only the newest lines are laid out.
    appState.setConfirmedText(QStringLiteral("r10 ").repeated(262144) + QStringLiteral("and the last words."));
    // The confirmed text is 4 x 262144 = 1048576 characters plus its last words; the pending text
    // is a single word of 8388608 characters, with no space to break a line at. The two pictures
    // differ in which text is the newest: first the endless word, then, with that cleared, the end
    // of the confirmed text.
    appState.setPendingText(QString(8 << 20, u'x'));
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-huge"));
    appState.setPendingText(QString());
    savePanel(*delegate.floatingPanel(), QStringLiteral("panel-huge-confirmed"));
    delegate.hidePanel();

    // Menu and the launcher window that stands in for the tray.
    appState.setConfirmedText(QString());
    appState.setPendingText(QString());
    appState.setPipelineStatus(PipelineStatus::idle());
    // The record's text holds an ampersand, which a Qt menu entry takes as the mark of a shortcut
    // letter unless it is doubled.
    history.addRecord(QStringLiteral("Please send the signed contract to Anna & Marco before the end of the week."),
                      QStringLiteral("en"), TranscriptionSource::Microphone);
    // Lent by reference to the hotkey manager and to both coordinators below, so it must outlive
    // them. Being declared before them, it is destroyed after them.
    const std::unique_ptr<DesktopSession> session = createDesktopSession();
    HotkeyManager hotkeys(appState.settings().hotkey, *session);
    // Holds references to the state, the history, the updates and the hotkeys, and is itself lent
    // to the MenuBarExtra. The order of these declarations is thus also the order of their
    // lifetimes.
    MenuBarView menuView(appState, history, updates, hotkeys, {});
    MenuBarExtra extra(appState, menuView, false);
    // Shown before launcherWindow() is first asked for, with a short wait for the window to
    // appear.
    extra.show();
    QTest::qWait(50);
    // Before the first-run guide has loaded a model, then with one.
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-no-model"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-no-model"));
    // From here on most states are saved twice, once in the launcher and once in the menu, because
    // both present the same state in their own way.
    appState.setModelLoaded(true);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-idle"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-idle"));
    // A dictation kept from an earlier run being recognised between the user's own.
    appState.setKeptRecognitionProgress(0.42);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-recognising-kept"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-recognising-kept"));
    // An empty value means that no kept dictation is being recognised, while 0 would still be a
    // progress. Without this reset the progress would carry over into the recording pictures.
    appState.setKeptRecognitionProgress(std::nullopt);

    appState.setPipelineStatus(PipelineStatus::recording());
    appState.setCurrentTranscription(confirmed + QStringLiteral(" and bring the draft"));
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-recording"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-recording"));

    // A model download under way, then failed (with its retry entry).
    appState.setPipelineStatus(PipelineStatus::loading());
    appState.setModelDownloading(true);
    appState.setModelDownloadProgress(0.37);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-downloading"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-downloading"));
    // Cleared before the error is set, so the following pictures show a failed download and not
    // one that is still running.
    appState.setModelDownloading(false);
    const QString folder = QStringLiteral("/home/user/.local/share/Parlanscribe");
    // Wraps a download error of the given kind in the model error that carries it. The status is
    // the HTTP answer: 0 where no connection was made, so no answer came, and 503 where the server
    // did reply.
    const auto downloadFailed = [&folder](DownloadError::Kind kind, long status) {
        return ModelManagerError{ModelManagerError::Kind::DownloadFailed, folder,
                                 DownloadError{kind, status, "as curl says it", 0, -1, "huggingface.co"}, 0};
    };
    appState.setPipelineStatus(PipelineStatus::error(
        AppError::modelUnavailable(downloadFailed(DownloadError::Kind::CannotConnect, 0).errorDescription())));
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-error"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-error"));
    // A damaged file whose replacement could not be fetched either: the outer error names the file
    // and holds the failed download, with status 503, as its cause. An error cannot contain
    // another of its own type by value, hence the shared pointer.
    const ModelManagerError damaged{ModelManagerError::Kind::FileNotExpected, folder + QStringLiteral("/ggml-tiny.bin"), std::nullopt, 0,
                                    std::make_shared<const ModelManagerError>(downloadFailed(DownloadError::Kind::HttpStatus, 503))};
    appState.setPipelineStatus(PipelineStatus::error(AppError::modelUnavailable(damaged.errorDescription())));
    saveMenu(*menuView.menu(), QStringLiteral("menu-model-damaged"));

    // A paste that could not be sent, as the status line says why.
    for (const auto& [error, name] : {std::pair{PasteError::OwnWindowFocused, "paste-own-window"},
                                      std::pair{PasteError::NoFocusedWindow, "paste-no-window"}}) {
        // The name goes into both file names: the first round writes launcher-paste-own-window.png
        // and menu-paste-own-window.png.
        appState.setPipelineStatus(PipelineStatus::error(AppError::pasteFailed(localisationKey(error))));
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-") + QLatin1String(name));
        saveMenu(*menuView.menu(), QStringLiteral("menu-") + QLatin1String(name));
    }
    // A window that never took the text, as the status line and the notification say it.
    appState.setPipelineStatus(PipelineStatus::error(AppError::pasteFailed(localisationKey(PasteError::NotTaken))));
    // Raised while the error status is still set, so a single launcher picture carries both
    // wordings. The reason is looked up first and then placed inside the sentence of the body.
    extra.showMessage(L10n::text("notify.pasteFailed.title"),
                      L10n::format("notify.pasteFailed.body", L10n::text(localisationKey(PasteError::NotTaken))), false);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-paste-not-taken"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-paste-not-taken"));

    // The hotkey held by another application, as the status line and the notification say it.
    appState.setPipelineStatus(
        PipelineStatus::error(AppError::hotkeyUnavailable(L10n::text(localisationKey(HotkeyError::AlreadyGrabbed)))));
    // The body is made of two texts joined by a space: why the hotkey is not available, and a hint
    // that names the hotkey as the menu writes it.
    extra.showMessage(L10n::text("notify.hotkey.title"),
                      L10n::text(localisationKey(HotkeyError::AlreadyGrabbed)) + QLatin1Char(' ')
                          + L10n::format("notify.hotkey.hint", menuView.hotkeyText()),
                      false);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-hotkey-unavailable"));
    saveMenu(*menuView.menu(), QStringLiteral("menu-hotkey-unavailable"));

    // How a dictation ended without a word, and a kept recording that gave none, as told.
    appState.setPipelineStatus(PipelineStatus::idle());
    // The status was set back to idle, so the launcher shows this message without an error beside
    // it. The body names the dictionary by the menu's own text, so the two cannot differ in any
    // language.
    extra.showMessage(L10n::text("notify.replacedAway.title"),
                      L10n::format("notify.replacedAway.body", L10n::text("menu.dictionary")), false);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-words-replaced-away"));
    extra.showMessage(L10n::text("notify.keptUnrecognised.title"),
                      L10n::format("notify.keptUnrecognised.body", QStringLiteral("unrecognised-dictation-1765800000000-en.wav"),
                                   QStringLiteral("/home/user/.local/share/Parlanscribe/kept-dictations"), QStringLiteral("10")),
                      true);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-kept-unrecognised"));
    // Shares its title with the message before, but the body differs and its last part is a reason
    // that is itself translated.
    extra.showMessage(L10n::text("notify.keptUnrecognised.title"),
                      L10n::format("notify.keptNotSetAside.body", QStringLiteral("dictation-1765800000000-en.wav"),
                                   QStringLiteral("/home/user/.local/share/Parlanscribe/kept-dictations"),
                                   L10n::text("notify.keptNotSetAside.noAnswer")),
                      true);
    saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-kept-not-set-aside"));

    UpdateAlert alert;
    // Offers 0.2.0 to a running 0.1.0. The box is asked for after show(), and again after the
    // second show(), so no pointer to an earlier box is kept.
    alert.show(UpdateCheck{{QStringLiteral("0.2.0"), QUrl(QStringLiteral("https://example.org/releases/0.2.0"))}, true},
               QStringLiteral("0.1.0"));
    saveWidget(*alert.box(), QStringLiteral("update-available"));
    // The same alert given the failure side of the result: an error in place of an update.
    alert.show(UpdateCheckResult(unexpected(UpdateError::network)), QStringLiteral("0.1.0"));
    saveWidget(*alert.box(), QStringLiteral("update-failed"));

    saveIcons();

    // The first-run guide's test step with the panel of its dictation, as on the screen.
    {
        TextToSpeechService speech;
        RecognitionModel model;
        // The coordinator uses the speech service and the model by reference, and the guide uses
        // the coordinator. Declared in this order inside their own block, they are torn down with
        // the guide first.
        AppCoordinator dictation(appState, history, speech, model, *session);
        // The callback lets the guide's window be placed next to the panel, so the two can be seen
        // together in one picture.
        std::unique_ptr<QWidget> guide(
            createOnboardingWindow(appState, dictation, {}, [&](QWidget* window) { delegate.placeBesidePanel(window); }));
        guide->show();
        auto* onboarding = guide->findChild<OnboardingCoordinator*>();
        while (onboarding->currentStep() != OnboardingStep::TestTranscription) onboarding->advance();
        // Set only after the guide has reached its step, so that anything the steps before it
        // wrote to the state is overwritten and not the other way round.
        appState.updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::CopyOnly; });
        appState.setPipelineStatus(PipelineStatus::transcribing());
        appState.setConfirmedText(confirmed);
        appState.setCurrentTranscription(confirmed);
        showPanel();
        QTest::qWait(600);  // the step's fade-in
        // Takes the whole screen, since grabbing a widget would give the guide or the panel but
        // not how they lie beside each other. Where there is no screen the picture is left out.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            save(screen->grabWindow(0).toImage(), QStringLiteral("guide-with-panel"));
        delegate.hidePanel();
    }

    // A press while the guide loads a model already on disk (its bar at 0 %), as it is answered;
    // then, once the guide is done, a press while a model is downloaded, and one the microphone
    // did not answer.
    {
        TextToSpeechService speech;
        RecognitionModel model;
        AppCoordinator dictation(appState, history, speech, model, *session);
        UserNotifier notifier(nullptr, extra);
        // Not used by name below, but it must exist before the first signal is emitted: a signal
        // reaches only what is connected at that moment.
        FailureNotifier failures(notifier, appState, history, dictation, speech);
        // Still open from the update pictures, and it would be in the way now that the whole
        // screen is taken.
        alert.box()->hide();
        // The model has counted as loaded since the menu pictures, and the texts are left from the
        // guide's dictation. Both are taken back to the state of a first run.
        appState.setModelLoaded(false);
        appState.setConfirmedText(QString());
        appState.setCurrentTranscription(QString());
        std::unique_ptr<QWidget> guide(
            createOnboardingWindow(appState, dictation, {}, [&](QWidget* window) { delegate.placeBesidePanel(window); }));
        guide->show();
        auto* onboarding = guide->findChild<OnboardingCoordinator*>();
        while (onboarding->currentStep() != OnboardingStep::DownloadModel) onboarding->advance();
        onboarding->setStepState(OnboardingStepState::inProgress());
        appState.setPipelineStatus(PipelineStatus::loading());
        appState.setModelDownloadProgress(0);
        // The signal is emitted by hand in place of a real key press. The step, the status and the
        // progress are set beforehand, so whatever answers it finds them in place.
        emit dictation.hotkeyAwaitsGuide();
        QTest::qWait(600);  // the step's fade-in
        if (QScreen* screen = QGuiApplication::primaryScreen())
            save(screen->grabWindow(0).toImage(), QStringLiteral("guide-press-while-loading"));
        // A press on the model step, for each file the guide may have found under the model's name
        // (set once the guide's own look is back).
        onboarding->setStepState(OnboardingStepState::idle());
        appState.setPipelineStatus(PipelineStatus::idle());
        QTest::qWait(300);
        for (auto [file, name] : {std::pair{ModelFileState::Verified, "checked"}, std::pair{ModelFileState::Unchecked, "unchecked"},
                                  std::pair{ModelFileState::Damaged, "damaged"}}) {
            // The file state has to be set before the press, as the answer differs with it. The
            // rounds write guide-press-model-checked, -unchecked and -damaged.
            appState.setModelFileState(file);
            emit dictation.hotkeyAwaitsGuide();
            QTest::qWait(300);
            if (QScreen* screen = QGuiApplication::primaryScreen())
                save(screen->grabWindow(0).toImage(), QStringLiteral("guide-press-model-") + QLatin1String(name));
        }
        appState.setModelFileState(ModelFileState::Missing);
        // With the guide closed, the answers to the presses below are pictured in the launcher
        // window.
        guide->close();
        appState.setModelDownloading(true);
        appState.setModelDownloadProgress(0.37);
        emit dictation.pressWhileModelLoads();
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-press-while-downloading"));
        appState.setModelDownloading(false);
        // A sound server that did not open the microphone in time.
        const AppError notAnswering(AppError::Kind::MicrophoneNotAnswering);
        // The model counts as loaded again, so the microphone's failure is the only thing wrong in
        // this picture.
        appState.setModelLoaded(true);
        appState.setPipelineStatus(PipelineStatus::error(notAnswering));
        // The status is set before the signal, so the status line and the notification tell of the
        // same error.
        emit dictation.startRefused(notAnswering);
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-microphone-not-answering"));
        // No sound server to talk to: not running, or gone.
        const AppError noServer(AppError::Kind::SoundServerUnavailable);
        appState.setPipelineStatus(PipelineStatus::error(noServer));
        emit dictation.startRefused(noServer);
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-no-sound-server"));
        // The server gone under a recording, and under speech.
        appState.setPipelineStatus(PipelineStatus::idle());
        emit dictation.captureLost(noServer);
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-recording-stopped"));
        // The argument is the reason in the sound server's own words, handed on as it came and not
        // looked up as a translated text.
        emit speech.outputFailed(QStringLiteral("Connection terminated"));
        saveWidget(*extra.launcherWindow(), QStringLiteral("launcher-speech-failed"));
    }
    return 0;
}
