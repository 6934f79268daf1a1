/*
 * Sends a message to the desktop's notification service and falls back to the menu object when
 * there is none or it reports failure. The log gets the English title, not the body; the notified
 * signal follows on either path.
 */
#include "app/UserNotifier.h"

#include "app/MenuBarExtra.h"
#include "base/L10n.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserNotifier, "com.parlanscribe.UserNotifier")

UserNotifier::UserNotifier(std::unique_ptr<DesktopNotifier> desktop, MenuBarExtra& fallback, QObject* parent)
    : QObject(parent), m_desktop(std::move(desktop)), m_fallback(fallback)
{
}

UserNotifier::~UserNotifier() = default;

void UserNotifier::notify(const char* titleKey, const QString& body, Urgency urgency)
{
    const QString title = L10n::text(titleKey);
    // Titles name the failure, never user text: safe for the journal, which is read in English.
    const QString logged = [titleKey] {
        // The scope ends with the lambda, so only this lookup is in English.
        const L10n::EnglishScope english;
        return L10n::text(titleKey);
    }();
    if (m_desktop && m_desktop->notify(title, body, urgency)) {
        qCInfo(lcUserNotifier).noquote() << "Notified:" << logged;
    } else {
        qCInfo(lcUserNotifier).noquote() << "No notification service; shown in the menu's place:" << logged;
        m_fallback.showMessage(title, body, urgency == Urgency::Critical);
    }
    emit notified(title, body);
}

void UserNotifier::notifyOnce(const QString& key, const char* titleKey, const QString& body, Urgency urgency)
{
    if (m_said.contains(key)) return;
    // Marked before sending, so the key counts as said whichever way the message goes.
    m_said.insert(key);
    notify(titleKey, body, urgency);
}
