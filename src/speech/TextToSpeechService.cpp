#include "speech/TextToSpeechService.h"

TextToSpeechService::TextToSpeechService(QObject* parent) : QObject(parent) {}

void TextToSpeechService::stop()
{
    ++m_generation;  // results of a generation still running are dropped when they arrive
    if (m_isPlaying) {
        m_isPlaying = false;
        emit playingChanged();
    }
    if (m_isGenerating) {
        m_isGenerating = false;
        emit generatingChanged();
    }
}

QCoro::Task<> TextToSpeechService::preloadQwen3ModelIfNeeded(UserSettings settings)
{
    // The neural engine joins this service with the speech model; until then there is nothing to load.
    Q_UNUSED(settings);
    co_return;
}
