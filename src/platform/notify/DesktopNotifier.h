#pragma once

#include <QString>

#include <memory>

// Hands a notification to the desktop: a short title and a body that says what the user can do.
// Nothing waits for it to be shown.
class DesktopNotifier {
public:
    enum class Urgency { Normal, Critical };

    DesktopNotifier() = default;
    virtual ~DesktopNotifier() = default;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // False when the desktop has no notification service to take it; the caller shows the
    // message some other way then.
    virtual bool notify(const QString& title, const QString& body, Urgency urgency) = 0;
};

// The freedesktop notification service on the session bus. `appName` and `iconName` (an icon
// theme name) go with every notification.
std::unique_ptr<DesktopNotifier> createDesktopNotifier(const QString& appName, const QString& iconName);
