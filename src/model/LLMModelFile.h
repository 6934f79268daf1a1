#pragma once

#include <QString>
#include <QUrl>

// One file of a summarisation model: the main file, or a further part of a model in parts.
struct LLMModelFile {
    QString filename;  // stored under this name in the "llm-models" folder
    QUrl url;
    qint64 sizeBytes = 0;

    friend bool operator==(const LLMModelFile&, const LLMModelFile&) = default;
};
