#pragma once

#include "model/HotkeyConfig.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class AutostartEntry;
class HotkeyManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class TranscriptionHistoryManager;
namespace SettingsStyle {
class ToneLabel;
}

// The first settings tab: the global hotkey (shown, not editable), what happens to a finished
// dictation, the floating indicator, starting at login, and the size of the history with buttons
// to open or clear it. Each control writes its one settings field and saves the settings file.
// Main thread only.
class GeneralSettingsTab final : public QWidget {
    Q_OBJECT
public:
    // `hotkeys` names the combination as the menu does; `openWindow` opens a window by its scene id
    // ("history").
    GeneralSettingsTab(AppState& appState, TranscriptionHistoryManager& historyManager, AutostartEntry& autostart,
                       const HotkeyManager& hotkeys, std::function<void(const QString&)> openWindow,
                       QWidget* parent = nullptr);

    // The combination as it is pressed on this desktop ("Ctrl+Shift+Space"), the same words the
    // tray menu uses. A key code without a name shows as its number.
    QString hotkeyText(const HotkeyConfig& hotkey) const;

    void setInsertionMode(int index);
    void setShowFloatingIndicator(bool show);
    // Writes or removes the login entry; only a change that succeeded is stored. A failure shows
    // its reason under the switch until the next change succeeds.
    void setLaunchAtLogin(bool on);
    const std::optional<QString>& loginItemError() const { return m_loginItemError; }

private:
    void refresh();
    void refreshHistory();
    void confirmClearHistory();

    AppState& m_appState;
    TranscriptionHistoryManager& m_historyManager;
    AutostartEntry& m_autostart;
    const HotkeyManager& m_hotkeys;
    std::function<void(const QString&)> m_openWindow;
    std::optional<QString> m_loginItemError;

    QLabel* m_hotkeyBadge = nullptr;
    QComboBox* m_insertionMode = nullptr;
    SettingsStyle::ToneLabel* m_insertionDescription = nullptr;
    QCheckBox* m_showIndicator = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    SettingsStyle::ToneLabel* m_loginError = nullptr;
    QLabel* m_historyCount = nullptr;
    QPushButton* m_viewHistory = nullptr;
    QPushButton* m_clearHistory = nullptr;
    QPointer<QMessageBox> m_clearConfirmation;
};
