/*
 * Carries key presses from the listener's thread to a handler on the main thread. A press is timed
 * in the listener's callback, queued to this object and handed on by handlePressed(). Whether it
 * is listening is asked of the listener each time, so there is no flag here to fall out of step,
 * and start() and stop() can be repeated.
 */
#include "dictation/HotkeyManager.h"

#include "platform/session/DesktopSession.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcHotkeyManager, "com.parlanscribe.HotkeyManager")

HotkeyCombination combinationOf(const HotkeyConfig& config)
{
    return {config.keyCode, config.modifiers};
}

HotkeyManager::HotkeyManager(const HotkeyConfig& config, const DesktopSession& session, QObject* parent)
    : HotkeyManager(config, session.createHotkeyListener(), session, parent)
{
}

HotkeyManager::HotkeyManager(const HotkeyConfig& config, std::unique_ptr<HotkeyListener> listener,
                             const DesktopSession& session, QObject* parent)
    : QObject(parent), m_config(config), m_session(session), m_listener(std::move(listener))
{
}

HotkeyManager::~HotkeyManager()
{
    // Stops while the members still stand, because the listener's callback captures `this`.
    stop();
}

void HotkeyManager::setOnHotkey(std::function<void(PressTime)> handler)
{
    // Needs no lock: handlePressed() reads the handler on the same thread that sets it here.
    m_onHotkey = std::move(handler);
}

Result<void, HotkeyError> HotkeyManager::start()
{
    if (m_listener->isListening()) return {};
    // The listener calls back on its own thread, which no other work holds up: the press is timed
    // there. The queued call runs on this object's (main) thread and is dropped if this object is
    // gone by then.
    auto started = m_listener->start(combinationOf(m_config), [this] {
        const PressTime pressedAt = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(this, [this, pressedAt] { handlePressed(pressedAt); }, Qt::QueuedConnection);
    });
    if (!started) {
        qCWarning(lcHotkeyManager) << "Hotkey manager not started:" << logName(started.error());
        return started;
    }
    qCInfo(lcHotkeyManager) << "Hotkey manager started";
    return {};
}

void HotkeyManager::stop()
{
    // The destructor comes through here even after an explicit stop(); this keeps the listener
    // from being stopped, and the log line written, twice.
    if (!m_listener->isListening()) return;
    m_listener->stop();
    qCInfo(lcHotkeyManager) << "Hotkey manager stopped";
}

bool HotkeyManager::isListening() const
{
    return m_listener->isListening();
}

QString HotkeyManager::combinationText() const
{
    return combinationText(m_config);
}

QString HotkeyManager::combinationText(const HotkeyConfig& config) const
{
    // The session does the naming, not the listener, so this works before start() and for
    // combinations that are not being listened for.
    return m_session.combinationText(combinationOf(config));
}

void HotkeyManager::handlePressed(PressTime pressedAt)
{
    // Calling an empty std::function throws, so a press with no handler set is dropped here.
    if (m_onHotkey) m_onHotkey(pressedAt);
}
