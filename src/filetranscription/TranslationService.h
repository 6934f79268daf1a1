#pragma once

#include "filetranscription/TranslationError.h"
#include "model/TranscriptionSegment.h"
#include "base/CancellationToken.h"
#include "base/Result.h"
#include "summarization/LlamaServerClient.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class SummarizationService;

// Translates results on the local language model, the server the summaries use: the server is
// made to run the catalogue model the settings choose, then each text goes out as one chat
// request at temperature 0 (the same text gives the same translation) asking for the translation
// alone. Timed segments are translated one by one, in order, keeping their times; the whole text
// is then their translations joined by blanks. Any failure drops what was translated so far; so
// does the end of the server between two requests.
//
// Main thread only.
class TranslationService final {
public:
    explicit TranslationService(SummarizationService& languageModel);

    struct Translation {
        QString text;
        QList<TranscriptionSegment> segments;  // empty when the text was translated whole
    };

    // `targetLanguage` is a code of TranslationLanguageOption; `sourceLanguage` a code or none
    // (left to the model).
    QCoro::Task<Result<Translation, TranslationError>> translate(QString text, QList<TranscriptionSegment> segments,
                                                                 std::optional<QString> sourceLanguage,
                                                                 QString targetLanguage, QString modelId,
                                                                 CancellationToken cancel = {});

    // SameLanguage when `text` is already in `targetLanguage`, which a translation could only
    // repeat: the language detected in the text or, where detection is unsure, `sourceLanguage`
    // (the one it was recognised in). None when a translation makes sense.
    static std::optional<TranslationError> alreadyInTarget(const QString& text, const std::optional<QString>& sourceLanguage,
                                                           const QString& targetLanguage);

    // The system prompt and the user message for one text.
    static QList<ChatMessage> buildMessages(const QString& text, const std::optional<QString>& sourceLanguage,
                                            const QString& targetLanguage);
    // Temperature 0 and room for an answer somewhat longer than the text.
    static ChatOptions chatOptions(const QString& text);

private:
    QCoro::Task<Result<QString, TranslationError>> translateOne(QString text, std::optional<QString> sourceLanguage,
                                                               QString targetLanguage, quint64 launch,
                                                               CancellationToken cancel);

    SummarizationService& m_languageModel;
};
