#pragma once

#include "model/SettingsTab.h"
#include "platform/autostart/AutostartEntry.h"
#include "windows/settings/TranscriptionSettingsTab.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class AppState;
class HotkeyManager;
class QButtonGroup;
class QStackedWidget;
class QToolButton;
class TranscriptionHistoryManager;
class UpdateManager;

// The settings window: five tabs (General, Transcription, Dictionary, Text to speech, About) in a
// window of fixed size, the shown tab kept in step with AppState::selectedSettingsTab both ways,
// so the window reopens on the tab chosen last. It holds no settings logic: each tab writes its
// own fields. Main thread only.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppState& appState;
        TranscriptionHistoryManager& historyManager;
        UpdateManager& updateManager;
        const HotkeyManager& hotkeys;  // names the general tab's hotkey
        std::unique_ptr<AutostartEntry> autostart;  // the login entry the general tab writes
    };
    struct Options {
        TranscriptionSettingsTab::Actions llmActions;
        // Opens a window by scene id (the general tab's "history").
        std::function<void(const QString&)> openWindow;
        // Runs each time the window is shown (the summarisation models' state is read again).
        std::function<void()> onAppear;
        // The recognition model this run loaded.
        QString modelInUse = QStringLiteral("large-v3-turbo");
        // Build the dictionary and the text-to-speech tabs' content; none leaves that tab empty.
        std::function<QWidget*(QWidget* parent)> dictionaryTab;
        std::function<QWidget*(QWidget* parent)> speechTab;
    };

    static constexpr int kWidth = 540;
    static constexpr int kHeight = 540;

    SettingsView(Services services, Options options, QWidget* parent = nullptr);

    QWidget* page(SettingsTab tab) const;
    QToolButton* tabButton(SettingsTab tab) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSelectedTab();
    void paintTabIcons();

    AppState& m_appState;
    // Outlives every use: only the general tab uses it, and never while being destroyed.
    std::unique_ptr<AutostartEntry> m_autostart;
    std::function<void()> m_onAppear;
    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::map<SettingsTab, QWidget*> m_pageOf;
};
