#pragma once

#include "model/AppError.h"
#include "platform/session/DesktopSession.h"

#include <QCoroTask>

#include <optional>

// Answers whether live dictation may use the microphone, the global hotkey and synthetic paste.
// Linux has no per-application grants outside sandboxes, so each answer is a capability check,
// asked afresh on every call:
// - microphone: an input device exists and opens;
// - accessibility and automation: the desktop session lets the hotkey and synthetic paste reach
//   other applications (on X11: a display answers and offers XTest; on Wayland: not yet).
// Main thread only. Keeps no state of its own.
class PermissionManager final {
public:
    using AccessibilityProblem = InputAccessProblem;

    // `session` must outlive this manager.
    explicit PermissionManager(const DesktopSession& session) : m_session(session) {}

    QCoro::Task<bool> requestMicrophoneAccess();
    // The same check, with what to tell when the input does not open (none when it does): no input,
    // a sound server that did not answer within the capture's bound, or none to talk to.
    QCoro::Task<std::optional<AppError>> checkMicrophone();
    // There is no system prompt to show on Linux: `prompt` is only logged, and callers show
    // accessibilityProblem()'s explanation instead.
    bool checkAccessibility(bool prompt);
    void checkAutomationPermission();

    AccessibilityProblem accessibilityProblem() const;
    // Linux has no privacy settings page to open: always false, so callers show the explanation.
    bool openAccessibilitySettings() const;

private:
    const DesktopSession& m_session;
};

// The catalogue key of the explanation; empty for None.
const char* localisationKey(PermissionManager::AccessibilityProblem problem);
