#pragma once

#include "summarization/LlamaServerError.h"

#include <QString>

#include <optional>

// Why a summary could not be made.
struct SummarizationError {
    enum class Kind {
        ModelNotDownloaded,  // detail: the model's id (not in the catalogue) or its name
        GenerationFailed,    // detail: the message, shown as it is
        ServerUnavailable,
        EmptyText,
        ServerStartFailed,   // serverError says why
        Network,             // detail: the transport error
        FolderNotAnswering,  // detail: the models' folder, which did not answer the look for the model
        Cancelled,
    };
    Kind kind = Kind::GenerationFailed;
    QString detail;
    std::optional<LlamaServerError> serverError;

    bool isCancelled() const { return kind == Kind::Cancelled; }
    QString errorDescription() const;
};

const char* localisationKey(SummarizationError::Kind kind);
