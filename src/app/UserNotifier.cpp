#include "app/UserNotifier.h"

#include "app/MenuBarExtra.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserNotifier, "com.parlanscribe.UserNotifier")

UserNotifier::UserNotifier(std::unique_ptr<DesktopNotifier> desktop, MenuBarExtra& fallback, QObject* parent)
    : QObject(parent), m_desktop(std::move(desktop)), m_fallback(fallback)
{
}

UserNotifier::~UserNotifier() = default;

void UserNotifier::notify(const QString& title, const QString& body, Urgency urgency)
{
    // Titles name the failure, never user text: safe for the journal.
    if (m_desktop && m_desktop->notify(title, body, urgency)) {
        qCInfo(lcUserNotifier).noquote() << "Notified:" << title;
    } else {
        qCInfo(lcUserNotifier).noquote() << "No notification service; shown in the menu's place:" << title;
        m_fallback.showMessage(title, body, urgency == Urgency::Critical);
    }
    emit notified(title, body);
}

void UserNotifier::notifyOnce(const QString& key, const QString& title, const QString& body, Urgency urgency)
{
    if (m_said.contains(key)) return;
    m_said.insert(key);
    notify(title, body, urgency);
}
