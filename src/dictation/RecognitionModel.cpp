#include "dictation/RecognitionModel.h"

RecognitionModel::RecognitionModel() = default;

RecognitionModel::~RecognitionModel()
{
    // A task may hold the engine longer than we do: its work is ended, within a bound (a last
    // reference dropped here waits for the rest in the engine's destructor).
    if (m_engine) m_engine->abortAndWait();
}

void RecognitionModel::setEngine(std::shared_ptr<WhisperEngine> engine, QString path)
{
    m_engine = std::move(engine);
    m_path = std::move(path);
}

Result<std::shared_ptr<WhisperEngine>, WhisperError> RecognitionModel::sibling() const
{
    if (!m_engine) return unexpected(WhisperError{WhisperError::Kind::ModelLoadFailed, QStringLiteral("no model loaded")});
    return m_engine->sibling();
}
