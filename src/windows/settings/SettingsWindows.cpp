/*
 * Registers a factory that keeps its own copy of the services, completed with a default
 * `openWindow` before the copy is taken.
 */
#include "windows/settings/SettingsWindows.h"

#include "windows/WindowRegistry.h"

void registerSettingsWindows(WindowRegistry& registry, SettingsWindowServices services)
{
    if (!services.openWindow)
        services.openWindow = [&registry](const QString& sceneId) { registry.openAndBringToFront(sceneId); };
    registry.registerWindow(QStringLiteral("settings"), [services = std::move(services)] { return createSettingsWindow(services); });
}
