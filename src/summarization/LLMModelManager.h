#pragma once

#include "model/LLMModelInfo.h"

#include <QString>

#include <optional>

// The store of summarisation-model files in the data folder's "llm-models". This slice answers
// where a model lives and whether it is complete; downloads join it with summarisation.
class LLMModelManager final {
public:
    static QString modelsDirectory();
    // The main file's path when every file of the model is present, else none.
    static std::optional<QString> modelPath(const LLMModelInfo& model);
    // False for an id the catalogue doesn't have.
    static bool isModelDownloaded(const QString& modelId);
};
