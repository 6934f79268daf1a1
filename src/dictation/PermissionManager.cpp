/*
 * Answers permission questions by testing what the system can do at that moment. Both microphone
 * methods end in one AudioCapture probe, and the yes-or-no form only drops the error.
 * Accessibility and automation both rest on the session's inputAccessProblem(), where None is the
 * one value that counts as granted. No answer is cached, so two calls can differ.
 */
#include "dictation/PermissionManager.h"

#include "dictation/AudioEngine.h"
#include "platform/audio/AudioCapture.h"

#include <QLoggingCategory>
#include <QtGlobal>

Q_LOGGING_CATEGORY(lcPermissionManager, "com.parlanscribe.PermissionManager")

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

// English wording for the log; the explanation shown to the user is looked up through
// localisationKey() instead.
const char* describe(PermissionManager::AccessibilityProblem problem)
{
    using Problem = PermissionManager::AccessibilityProblem;
    switch (problem) {
    case Problem::None: return "trusted";
    case Problem::WaylandSession: return "Wayland session: keys and paste reach X11 windows only";
    case Problem::NoDisplay: return "no X display reachable";
    case Problem::NoXTest: return "the X server offers no XTest extension";
    }
    return "";
}

}  // namespace

const char* localisationKey(PermissionManager::AccessibilityProblem problem)
{
    using Problem = PermissionManager::AccessibilityProblem;
    // There is no default label, so a compiler that checks enum switches can point out a new
    // problem that has no key here.
    switch (problem) {
    case Problem::None: return "";
    case Problem::WaylandSession: return QT_TRID_NOOP("permissions.accessibility.waylandSession");
    case Problem::NoDisplay: return QT_TRID_NOOP("permissions.accessibility.noDisplay");
    case Problem::NoXTest: return QT_TRID_NOOP("permissions.accessibility.noXTest");
    }
    return "";
}

QCoro::Task<bool> PermissionManager::requestMicrophoneAccess()
{
    auto checking = checkMicrophone();
    const std::optional<AppError> refused = co_await std::move(checking);
    // The optional holds the reason for a refusal, so an empty one means access and gives true.
    co_return !refused;
}

QCoro::Task<std::optional<AppError>> PermissionManager::checkMicrophone()
{
    auto probing = AudioCapture::probe();
    const auto opened = co_await std::move(probing);
    if (opened) {
        qCInfo(lcPermissionManager, "Microphone: an input device opens");
        co_return std::nullopt;
    }
    qCWarning(lcPermissionManager).noquote() << "Microphone: no usable input device:" << opened.error().detail;
    co_return AudioEngine::errorOf(opened.error()).appError();
}

PermissionManager::AccessibilityProblem PermissionManager::accessibilityProblem() const
{
    return m_session.inputAccessProblem();
}

bool PermissionManager::checkAccessibility(bool prompt)
{
    // Read once, so the logged reason and the returned answer come from the same look at the
    // session.
    const AccessibilityProblem problem = accessibilityProblem();
    const bool trusted = problem == AccessibilityProblem::None;
    qCInfo(lcPermissionManager, "Accessibility check (prompt=%s): trusted=%s", boolText(prompt), boolText(trusted));
    if (!trusted) qCInfo(lcPermissionManager, "Accessibility not available: %s", describe(problem));
    return trusted;
}

// The outcome goes to the log alone; a caller that must act on it asks accessibilityProblem().
void PermissionManager::checkAutomationPermission()
{
    const AccessibilityProblem problem = accessibilityProblem();
    if (problem != AccessibilityProblem::None) {
        qCCritical(lcPermissionManager, "Automation permission not granted: %s", describe(problem));
        return;
    }
    qCInfo(lcPermissionManager, "Automation permission granted");
}

bool PermissionManager::openAccessibilitySettings() const
{
    qCInfo(lcPermissionManager, "No accessibility settings page to open on this system");
    return false;
}
