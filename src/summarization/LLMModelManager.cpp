#include "summarization/LLMModelManager.h"

#include "platform/paths/AppPaths.h"

#include <QDir>
#include <QFileInfo>

QString LLMModelManager::modelsDirectory()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("llm-models"));
}

std::optional<QString> LLMModelManager::modelPath(const LLMModelInfo& model)
{
    const QDir dir(modelsDirectory());
    for (const auto& file : model.allFiles())
        if (!QFileInfo::exists(dir.filePath(file.filename))) return std::nullopt;
    return dir.filePath(model.filename);
}

bool LLMModelManager::isModelDownloaded(const QString& modelId)
{
    const auto model = LLMModelInfo::find(modelId);
    return model && modelPath(*model).has_value();
}
