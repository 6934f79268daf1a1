#include "speech/SystemTTSEngine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemTTSEngine, "com.parlanscribe.SystemTTSEngine")

SystemTTSEngine::SystemTTSEngine(QObject* parent) : QObject(parent) {}

void SystemTTSEngine::stop()
{
    if (!m_isSpeaking) return;
    m_isSpeaking = false;
    qCInfo(lcSystemTTSEngine) << "Speech stopped.";
    emit speakingChanged();
}
