/*
 * Holds two maps keyed by scene id: the factories, and guarded pointers to the windows they built.
 * Opening consults the second map first and calls a factory only when the pointer there is null,
 * whether never set or cleared when its window was deleted.
 */
#include "windows/WindowRegistry.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcWindowRegistry, "com.parlanscribe.WindowRegistry")

namespace {
// A window opened from the menu is raised once more after this delay, when the window manager has
// mapped it, so it really comes to the front.
constexpr int kRaiseDelayMs = 150;
}  // namespace

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry()
{
    // A window that has already deleted itself left a null pointer here, and deleting null does
    // nothing.
    for (auto& [id, window] : m_windows) delete window.data();
}

void WindowRegistry::registerWindow(const QString& sceneId, Factory factory)
{
    m_factories[sceneId] = std::move(factory);
}

bool WindowRegistry::hasWindow(const QString& sceneId) const
{
    return m_factories.count(sceneId) > 0;
}

QWidget* WindowRegistry::openAndBringToFront(const QString& sceneId)
{
    // Indexing adds a null entry for an id not seen before, even an unregistered one; window()
    // answers null for it either way.
    QPointer<QWidget>& window = m_windows[sceneId];
    if (!window) {
        const auto factory = m_factories.find(sceneId);
        if (factory == m_factories.end()) {
            qCInfo(lcWindowRegistry).noquote() << "No window for" << sceneId;
            return nullptr;
        }
        window = factory->second();
        window->setObjectName(sceneId);
    }
    window->show();
    // The lambda holds its own copy of the guarded pointer, so a window deleted within the delay
    // is seen as null. With the registry as context, the call is dropped if the registry goes
    // first.
    QTimer::singleShot(kRaiseDelayMs, this, [window] {
        if (!window) return;
        window->raise();
        window->activateWindow();
    });
    return window;
}

QWidget* WindowRegistry::window(const QString& sceneId) const
{
    const auto found = m_windows.find(sceneId);
    return found == m_windows.end() ? nullptr : found->second.data();
}
