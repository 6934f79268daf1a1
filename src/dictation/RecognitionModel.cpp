#include "dictation/RecognitionModel.h"

#include "base/L10n.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecognitionModel, "com.parlanscribe.RecognitionModel")

RecognitionModel::RecognitionModel(Sibling sibling) : m_keepsSibling(sibling == Sibling::Kept) {}

RecognitionModel::~RecognitionModel()
{
    // A task may hold the engine longer than we do: its work is ended, within a bound (a last
    // reference dropped here waits for the rest in the engine's destructor).
    if (m_engine) m_engine->abortAndWait();
}

Result<RecognitionModel::Loaded, WhisperError> RecognitionModel::load(const QString& path, const QString& costMemory,
                                                                      bool withSibling)
{
    auto engine = WhisperEngine::load(path, 0, WhisperEngine::Device::Hardware, costMemory);
    if (!engine) return unexpected(engine.error());
    Loaded loaded{*engine, nullptr};
    if (!withSibling) return loaded;
    auto sibling = loaded.engine->sibling();
    if (sibling) loaded.sibling = *sibling;
    else qCCritical(lcRecognitionModel).noquote() << "No engine for file transcription:" << L10n::logText(sibling.error());
    return loaded;
}

void RecognitionModel::setEngine(Loaded loaded, QString path)
{
    m_engine = std::move(loaded.engine);
    if (loaded.sibling) m_sibling = std::move(loaded.sibling);
    m_path = std::move(path);
}
