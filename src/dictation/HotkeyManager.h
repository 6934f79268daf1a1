#pragma once

#include "model/HotkeyConfig.h"
#include "base/Result.h"
#include "platform/session/HotkeyCombination.h"
#include "platform/session/HotkeyError.h"
#include "platform/session/HotkeyListener.h"

class DesktopSession;

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The stored hotkey as the desktop session's back ends take it.
HotkeyCombination combinationOf(const HotkeyConfig& config);

// Listens to the desktop's keyboard, whichever application is in front, for the settings'
// hotkey, swallows it and runs the handler on the main thread. The combination is fixed at
// creation: a later change of the settings does not reach an existing manager.
// Main thread only.
class HotkeyManager final : public QObject {
    Q_OBJECT
public:
    // The session's listener; `session` names the keys and must outlive this manager.
    HotkeyManager(const HotkeyConfig& config, const DesktopSession& session, QObject* parent = nullptr);
    // With a listener of the caller's choice (tests, other back ends).
    HotkeyManager(const HotkeyConfig& config, std::unique_ptr<HotkeyListener> listener, const DesktopSession& session,
                  QObject* parent = nullptr);
    ~HotkeyManager() override;  // stops listening

    // When a key-down reached the listener: the main thread may take it up only later (while it was
    // busy), and what the press meant is what held then.
    using PressTime = std::chrono::steady_clock::time_point;
    // Runs on the main thread once per key-down of the combination, key repeats included. Set it
    // before start().
    void setOnHotkey(std::function<void(PressTime pressedAt)> handler);

    // Starts listening; does nothing while already listening. A failure is logged and returned,
    // and a later start tries again.
    Result<void, HotkeyError> start();
    // Stops listening; safe when not listening.
    void stop();
    bool isListening() const;

    const HotkeyConfig& hotkeyConfig() const { return m_config; }
    // "Ctrl+Shift+Space": the combination the user presses on this desktop; empty when the
    // stored key has no equivalent here.
    QString combinationText() const;
    // The same for another combination (the settings' hotkey as it stands now).
    QString combinationText(const HotkeyConfig& config) const;

private:
    void handlePressed(PressTime pressedAt);

    HotkeyConfig m_config;
    const DesktopSession& m_session;
    std::function<void(PressTime)> m_onHotkey;
    std::unique_ptr<HotkeyListener> m_listener;  // last: its thread posts into this object until stopped
};
