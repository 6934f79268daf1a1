#pragma once

#include "platform/notify/DesktopNotifier.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class MenuBarExtra;

// Tells the user about something that went wrong away from any window they are looking at:
// through the desktop's notification service, else as a message of the tray icon or the
// launcher window. The application object owns it; anything that meets a failure the user must
// learn about goes through notify(). Main thread only.
class UserNotifier final : public QObject {
    Q_OBJECT
public:
    using Urgency = DesktopNotifier::Urgency;

    UserNotifier(std::unique_ptr<DesktopNotifier> desktop, MenuBarExtra& fallback, QObject* parent = nullptr);
    ~UserNotifier() override;

    // `titleKey`: the catalogue key of the title, which the log carries in English whatever the
    // desktop's language.
    void notify(const char* titleKey, const QString& body, Urgency urgency = Urgency::Normal);
    // The same, but only the first time for this key in this run: a condition that persists
    // (the hotkey is taken) is said once, not at every retry.
    void notifyOnce(const QString& key, const char* titleKey, const QString& body, Urgency urgency = Urgency::Normal);

signals:
    // Every notification, whichever way it went out (for tests and diagnostics).
    void notified(const QString& title, const QString& body);

private:
    std::unique_ptr<DesktopNotifier> m_desktop;
    MenuBarExtra& m_fallback;
    QSet<QString> m_said;
};
