#include "platform/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcDesktopNotifier, "com.parlanscribe.DesktopNotifier")

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

class FreedesktopNotifier final : public DesktopNotifier {
public:
    FreedesktopNotifier(QString appName, QString iconName) : m_appName(std::move(appName)), m_iconName(std::move(iconName))
    {
    }

    bool notify(const QString& title, const QString& body, Urgency urgency) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !serviceReachable(bus)) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(urgency == Urgency::Critical ? 2 : 1));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("parlanscribe"));
        // Servers may read the body as markup: a file name with "<" or "&" must show as it is.
        call << m_appName << uint(0) << m_iconName << title << body.toHtmlEscaped() << QStringList() << hints
             << int(-1);
        // Sent without waiting for the reply: a slow notification daemon must not stall the caller.
        if (!bus.send(call)) {
            qCWarning(lcDesktopNotifier) << "Notification not sent:" << bus.lastError().message();
            return false;
        }
        return true;
    }

private:
    static bool serviceReachable(const QDBusConnection& bus)
    {
        QDBusConnectionInterface* busInterface = bus.interface();
        if (!busInterface) return false;
        if (busInterface->isServiceRegistered(kService)) return true;
        // Not running yet, but the bus starts it on the first call.
        const QDBusReply<QStringList> activatable = busInterface->activatableServiceNames();
        return activatable.isValid() && activatable.value().contains(kService);
    }

    QString m_appName;
    QString m_iconName;
};

}  // namespace

std::unique_ptr<DesktopNotifier> createDesktopNotifier(const QString& appName, const QString& iconName)
{
    return std::make_unique<FreedesktopNotifier>(appName, iconName);
}
