#include "summarization/LlamaServerManager.h"

LlamaServerManager::LlamaServerManager(QObject* parent) : QObject(parent) {}

void LlamaServerManager::stop()
{
    m_currentModelPath.clear();
    if (m_isRunning) {
        m_isRunning = false;
        emit runningChanged();
    }
}
