#pragma once

#include <QString>

// Why a result could not be translated.
struct TranslationError {
    enum class Kind {
        ModelNotDownloaded,  // detail: the model's name (or its id when the catalogue lacks it)
        ServerFailed,        // the language-model server could not be started; detail: why
        GenerationFailed,    // the server answered with no usable translation; detail: why
        EmptyAnswer,         // the model answered with nothing
        EmptyText,
        SameLanguage,        // the text is already in the target language; detail: its name
        FolderNotAnswering,  // the models' folder did not answer the look for the model; detail: it
        Cancelled,           // show nothing
    };
    Kind kind = Kind::GenerationFailed;
    QString detail;

    bool isCancelled() const { return kind == Kind::Cancelled; }
    QString errorDescription() const;
};

const char* localisationKey(TranslationError::Kind kind);
