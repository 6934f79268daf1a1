#pragma once

#include "model/HotkeyConfig.h"
#include "base/Result.h"
#include "platform/x11/HotkeyError.h"
#include "platform/x11/HotkeyListener.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Listens to the desktop's keyboard, whichever application is in front, for the settings'
// hotkey, swallows it and runs the handler on the main thread. The combination is fixed at
// creation: a later change of the settings does not reach an existing manager.
// Main thread only.
class HotkeyManager final : public QObject {
    Q_OBJECT
public:
    explicit HotkeyManager(const HotkeyConfig& config, QObject* parent = nullptr);
    // With a listener of the caller's choice (tests, other back ends).
    HotkeyManager(const HotkeyConfig& config, std::unique_ptr<HotkeyListener> listener, QObject* parent = nullptr);
    ~HotkeyManager() override;  // stops listening

    // Runs on the main thread once per key-down of the combination, key repeats included. Set it
    // before start().
    void setOnHotkey(std::function<void()> handler);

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

private:
    void handlePressed();

    HotkeyConfig m_config;
    std::function<void()> m_onHotkey;
    std::unique_ptr<HotkeyListener> m_listener;  // last: its thread posts into this object until stopped
};
