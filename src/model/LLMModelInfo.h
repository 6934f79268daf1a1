#pragma once

#include "model/LLMModelFile.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One row of the fixed catalogue of summarisation models (GGUF files run by llama-server).
struct LLMModelInfo {
    QString id;              // the value of UserSettings::llmModelId
    QString name;            // shown to the user
    QString filename;        // the main file (the first part), handed to the server
    QUrl url;
    QString expectedSHA256;  // empty: no digest check
    qint64 sizeBytes = 0;
    QList<LLMModelFile> additionalFiles;  // further parts, in order

    // The main file first, then every additional part in order.
    QList<LLMModelFile> allFiles() const;
    qint64 totalSizeBytes() const;

    // The four rows, in catalogue order; addresses follow AppPaths::hubBaseUrl().
    static QList<LLMModelInfo> availableModels();
    // The row with this id; none for an id no row has (a stale settings value, for example).
    static std::optional<LLMModelInfo> find(const QString& id);

    friend bool operator==(const LLMModelInfo&, const LLMModelInfo&) = default;
};
