#pragma once

#include <QCoroTask>

// Answers whether live dictation may use the microphone, the global hotkey and synthetic paste.
// Linux has no per-application grants outside sandboxes, so each answer is a capability check,
// asked afresh on every call:
// - microphone: an input device exists and opens;
// - accessibility and automation: an X display is reachable and offers the XTest extension, and
//   the session is not Wayland (there an X11 grab sees keys only while an X11 window has focus,
//   and a synthetic paste reaches X11 windows only).
// Main thread only. Keeps no state.
class PermissionManager final {
public:
    enum class AccessibilityProblem {
        None,
        WaylandSession,
        NoDisplay,
        NoXTest,
    };

    QCoro::Task<bool> requestMicrophoneAccess();
    // There is no system prompt to show on Linux: `prompt` is only logged, and callers show
    // accessibilityProblem()'s explanation instead.
    bool checkAccessibility(bool prompt);
    void checkAutomationPermission();

    AccessibilityProblem accessibilityProblem() const;
    // Linux has no privacy settings page to open: always false, so callers show the explanation.
    bool openAccessibilitySettings() const;
};

// The catalogue key of the explanation; empty for None.
const char* localisationKey(PermissionManager::AccessibilityProblem problem);
