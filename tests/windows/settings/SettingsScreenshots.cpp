// Renders every tab of the settings window in its telling states, light and dark, to PNG files
// for review:
//   parlanscribe-settings-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data and config folder, so the user's settings are never touched.
#include "dictation/HotkeyManager.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "support/Screenshots.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/session/DesktopSession.h"
#include "base/L10n.h"
#include "speech/TextToSpeechService.h"
#include "summarization/LLMModelManagerError.h"
#include "windows/dictionary/DictionaryWindows.h"
#include "windows/speech/SpeechWindows.h"
#include "windows/settings/AboutTab.h"
#include "windows/settings/SettingsView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

using Screenshots::save;

// Takes one SettingsView through its tabs by real clicks, puts the state behind it into the wanted
// condition and saves a picture after each step. main() builds the state, history and speech
// service inside the callback it gives to Screenshots::run, and renderAll() does the rest with
// them. The steps depend on their order: a picture shows whatever the earlier steps left in the
// settings, the history and the download flags, so moving one changes those after it.
void show(SettingsView& view, SettingsTab tab)
{
    QTest::mouseClick(view.tabButton(tab), Qt::LeftButton);
}

// Starts by putting settings, selected tab, download state and history back to their beginnings,
// since a new AppState takes over what the settings file holds. configHome is emptied on the way,
// so it must be a throw-away folder.
void renderAll(AppState& appState, TranscriptionHistoryManager& history, TextToSpeechService& speech, const QString& configHome)
{
    appState.updateSettings([](UserSettings& s) { s = UserSettings(); });
    appState.setSelectedSettingsTab(SettingsTab::General);
    appState.setLLMDownloading(false);
    appState.setLLMDownloaded(false);
    appState.setLLMDownloadError(std::nullopt);
    appState.setDownloadedLLMModelIds({});
    history.clearAll();
    // The feed address points at the local machine, so the update check asks no outside server.
    UpdateManager updates(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
    updates.start();
    const std::unique_ptr<DesktopSession> session = createDesktopSession();
    // Uses *session, so it is declared after it and destroyed before it. The view comes later
    // still and goes first.
    const HotkeyManager hotkeys(appState.settings().hotkey, *session);

    SettingsView::Options options;
    // Buttons that would open another window do nothing here.
    options.openWindow = [](const QString&) {};
    options.dictionaryTab = dictionaryTab(appState);
    options.speechTab = speechSettingsTab(appState, speech);
    SettingsView view({appState, history, updates, hotkeys,
                       std::make_unique<XdgAutostartEntry>(QStringLiteral("parlanscribe"), QStringLiteral("Parlanscribe"),
                                                           QStringList{QStringLiteral("/usr/bin/parlanscribe")}, QString())},
                      std::move(options));
    view.show();
    save(view, QStringLiteral("settings-general-empty"));
    // Added while the view is open, so the next picture shows the count and the buttons following
    // the store.
    history.addRecord(QStringLiteral("First dictation."), QStringLiteral("en"), TranscriptionSource::Microphone);
    history.addRecord(QStringLiteral("Second one."), QStringLiteral("ru"), TranscriptionSource::File);
    appState.updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::AutoInsert; });
    save(view, QStringLiteral("settings-general-history"));
    // The login entry's folder is a file: the change fails and says why.
    QDir(configHome).removeRecursively();
    // The folder was just deleted with any entry in it; it is needed again as the place for the
    // blocking file.
    QDir().mkpath(configHome);
    QFile blocker(configHome + QStringLiteral("/autostart"));
    (void)blocker.open(QIODevice::WriteOnly);
    blocker.close();
    // The switch tries to write the entry below "autostart", which is now a plain file, so the tab
    // shows its error text.
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("launchAtLogin")), Qt::LeftButton, {}, QPoint(8, 8));
    save(view, QStringLiteral("settings-general-login-error"));
    QFile::remove(configHome + QStringLiteral("/autostart"));
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("historyClearAll")), Qt::LeftButton);
    // The box does not block, so it can be found and saved once the click returns. Without a box
    // this picture is left out and the run goes on.
    if (auto* box = view.findChild<QMessageBox*>(QStringLiteral("clearHistoryConfirmation"))) {
        save(*box, QStringLiteral("settings-general-clear-confirmation"));
        // Rejecting closes the box without clearing, so the two records stay.
        box->reject();
    }

    show(view, SettingsTab::Transcription);
    save(view, QStringLiteral("settings-transcription"));
    appState.updateSettings([](UserSettings& s) {
        s.modelName = QStringLiteral("tiny");
        s.vadSensitivity = 0.7;
        s.translationTargetLanguage = QStringLiteral("zh-Hans");
    });
    save(view, QStringLiteral("settings-transcription-tiny"));
    // The lower sections with the download row, scrolled into view.
    if (auto* area = view.page(SettingsTab::Transcription)->findChild<QScrollArea*>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // One model counts as downloaded while another is being fetched, so the picture holds both
    // conditions. The progress is a fraction: 0.378 stands for 37.8 percent.
    appState.setDownloadedLLMModelIds({QStringLiteral("qwen3-8b-q4km")});
    appState.setLLMDownloading(true);
    appState.setLLMDownloadProgress(0.378);
    save(view, QStringLiteral("settings-transcription-downloading"));
    appState.setLLMDownloading(false);
    // The longest a download says: a connection that could not be trusted, what to do about it.
    const LLMModelManagerError untrusted{LLMModelManagerError::Kind::DownloadFailed, QStringLiteral("Qwen3-4B-Q4_K_M.gguf"),
                                         DownloadError{DownloadError::Kind::Certificate, 0, "as curl says it", 0, -1, "huggingface.co"}};
    // The state takes finished text, not the error object; building it from the real error types
    // gives the picture the application's own wording.
    appState.setLLMDownloadError(untrusted.errorDescription());
    save(view, QStringLiteral("settings-transcription-failed"));
    appState.setLLMDownloadError(std::nullopt);
    // The error is cleared and the ids and the flag are both set, so that the tab offers the
    // Delete button clicked below.
    appState.setDownloadedLLMModelIds({QStringLiteral("qwen3-8b-q4km"), QStringLiteral("qwen3-4b-q4km")});
    appState.setLLMDownloaded(true);
    save(view, QStringLiteral("settings-transcription-downloaded"));
    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("llmDelete")), Qt::LeftButton);
    if (auto* box = view.findChild<QMessageBox*>(QStringLiteral("llmDeleteConfirmation"))) {
        save(*box, QStringLiteral("settings-transcription-delete-confirmation"));
        // Nothing is deleted, so the downloaded state stays as it was.
        box->reject();
    }
    // "Translate into" opened: every language named in its own script.
    if (auto* picker = view.findChild<QComboBox*>(QStringLiteral("translationTargetPicker"))) {
        picker->showPopup();
        // Gives the list time to open and paint before it is saved.
        QTest::qWait(300);
        // The open list is a top-level window of its own and would be missing from a picture of
        // the view, so it is saved by itself, and only if it did appear.
        if (QWidget* popup = picker->view()->window(); popup && popup->isVisible()) save(*popup, QStringLiteral("settings-translation-menu"));
        picker->hidePopup();
    }

    show(view, SettingsTab::Dictionary);
    save(view, QStringLiteral("settings-dictionary"));
    show(view, SettingsTab::Tts);
    save(view, QStringLiteral("settings-tts"));
    show(view, SettingsTab::About);
    QTest::qWait(50);
    save(view, QStringLiteral("settings-about"));

    // A build without a release feed: the tab says why the button stays off.
    UpdateManager noFeed{QUrl(), QStringLiteral("0.1.0")};
    // Stands alone outside the settings window, so it needs a size of its own. The manager is
    // declared before it and thus outlives it.
    AboutTab about(noFeed);
    about.resize(540, 480);
    about.show();
    QTest::qWait(50);
    save(about, QStringLiteral("settings-about-no-feed"));
}

}  // namespace

// The callback sets version and icon theme before any widget exists, so that all pictures share
// them.
int main(int argc, char** argv)
{
    return Screenshots::run(argc, argv, [] {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        // The icon theme a GNOME desktop would give; a bare X server names none.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        AppState appState;
        TranscriptionHistoryManager history;
        TextToSpeechService speech;
        // The variable is read only when the callback runs. It must name the throw-away config
        // folder by then, because renderAll() deletes that folder with its contents.
        renderAll(appState, history, speech, qEnvironmentVariable("XDG_CONFIG_HOME"));
    });
}
