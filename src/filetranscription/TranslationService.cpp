/*
 * Runs a translation as a chain of coroutines on the language model service. translate first has
 * the model prepared, then notes which launch of the server it got, and sends the text or each
 * segment through translateOne with that launch. translateOne builds the prompt and the answer
 * limit, awaits the answer and strips the reasoning from it. Failures of the language model pass
 * through fromSummarization, so callers see only TranslationError.
 */
#include "filetranscription/TranslationService.h"

#include "filetranscription/TranslationLanguageOption.h"
#include "base/Log.h"
#include "platform/text/LanguageRecognizer.h"
#include "summarization/LLMModelManager.h"
#include "summarization/SummarizationService.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcTranslationService, "com.parlanscribe.TranslationService")

namespace {

// Kinds whose message is built from a bare name or folder hand on the raw detail; server and
// generation failures hand on the full description, which becomes the reason inside the
// translation message. Network counts as a failed generation.
TranslationError fromSummarization(const SummarizationError& error)
{
    using Kind = SummarizationError::Kind;
    switch (error.kind) {
    case Kind::Cancelled: return {TranslationError::Kind::Cancelled, {}};
    case Kind::ModelNotDownloaded: return {TranslationError::Kind::ModelNotDownloaded, error.detail};
    case Kind::FolderNotAnswering: return {TranslationError::Kind::FolderNotAnswering, error.detail};
    case Kind::EmptyText: return {TranslationError::Kind::EmptyText, {}};
    case Kind::ServerStartFailed:
    case Kind::ServerUnavailable: return {TranslationError::Kind::ServerFailed, error.errorDescription()};
    case Kind::GenerationFailed:
    case Kind::Network: break;
    }
    return {TranslationError::Kind::GenerationFailed, error.errorDescription()};
}

QString languageName(const QString& code)
{
    const std::optional<TranslationLanguageOption> option = fromString<TranslationLanguageOption>(code);
    // "de" becomes "German" for the prompt; a code outside the table goes into the prompt as it
    // is.
    return option ? promptName(*option) : code;
}

}  // namespace

// Only a reference is kept, so the language model service must outlive this object and its running
// translations.
TranslationService::TranslationService(SummarizationService& languageModel) : m_languageModel(languageModel) {}

std::optional<TranslationError> TranslationService::alreadyInTarget(const QString& text,
                                                                   const std::optional<QString>& sourceLanguage,
                                                                   const QString& targetLanguage)
{
    const std::optional<QString> detected = LanguageRecognizer::dominantLanguage(text);
    // Detection wins over the recorded language: text detected as "en" with source "de" and target
    // "de" is still translated. With neither known, the result is none and the translation goes
    // ahead.
    const std::optional<QString> language = detected ? detected : sourceLanguage;
    if (!language || *language != targetLanguage) return std::nullopt;
    const std::optional<TranslationLanguageOption> option = fromString<TranslationLanguageOption>(targetLanguage);
    return TranslationError{TranslationError::Kind::SameLanguage, option ? displayName(*option) : targetLanguage};
}

QList<ChatMessage> TranslationService::buildMessages(const QString& text, const std::optional<QString>& sourceLanguage,
                                                     const QString& targetLanguage)
{
    const QString target = languageName(targetLanguage);
    // The leading blank belongs to the optional part, so the sentence reads "text from German into
    // English" with a source and "text into English" without one.
    const QString from = sourceLanguage ? QStringLiteral(" from %1").arg(languageName(*sourceLanguage)) : QString();
    // "/no_think" keeps reasoning models from spending the answer on their thoughts.
    const QString system = QStringLiteral("You are a translator. Translate the user's text%1 into %2. Output only the "
                                          "translation, with no notes, quotes or explanations. /no_think")
                               .arg(from, target);
    return {ChatMessage{QStringLiteral("system"), system}, ChatMessage{QStringLiteral("user"), text}};
}

ChatOptions TranslationService::chatOptions(const QString& text)
{
    // Scripts differ in characters per token; twice the characters covers every pair.
    return ChatOptions{int(std::clamp<qsizetype>(64 + 2 * text.size(), 128, 2048)), 0.0};
}

// The parameters are taken by value because a coroutine outlives the call that started it:
// references to the caller's strings could dangle after the first suspension.
QCoro::Task<Result<TranslationService::Translation, TranslationError>> TranslationService::translate(
    QString text, QList<TranscriptionSegment> segments, std::optional<QString> sourceLanguage, QString targetLanguage,
    QString modelId, CancellationToken cancel)
{
    // Checked before prepare, so blank text never gets a model loaded. It applies to the whole
    // text even when segments are given.
    if (text.trimmed().isEmpty()) co_return unexpected(TranslationError{TranslationError::Kind::EmptyText, {}});
    auto prepare = m_languageModel.prepare(modelId, cancel);
    const Result<void, SummarizationError> prepared = co_await std::move(prepare);
    if (!prepared) co_return unexpected(fromSummarization(prepared.error()));
    // Every request goes to the server just prepared: one that died between segments (or was
    // replaced) ends the translation instead of being talked to, or another model taking over.
    const std::optional<LlamaServerManager::Endpoint> server = m_languageModel.serverManager().endpoint();
    // No endpoint after a successful prepare is reported as ServerFailed, through the mapping
    // above.
    if (!server) co_return unexpected(fromSummarization(SummarizationError{SummarizationError::Kind::ServerUnavailable, {}, {}}));
    const quint64 launch = server->launch;

    Translation translation;
    // Without segments the text goes out as one request and the result's segments stay empty. With
    // segments, only their own texts are sent.
    if (segments.isEmpty()) {
        auto whole = translateOne(text, sourceLanguage, targetLanguage, launch, cancel);
        Result<QString, TranslationError> translated = co_await std::move(whole);
        if (!translated) co_return unexpected(translated.error());
        translation.text = *translated;
        co_return translation;
    }
    QStringList texts;
    // One request at a time, each awaited before the next. The first failure returns at once, and
    // the local translation with its finished segments is dropped.
    for (const TranscriptionSegment& segment : segments) {
        auto one = translateOne(segment.text, sourceLanguage, targetLanguage, launch, cancel);
        Result<QString, TranslationError> translated = co_await std::move(one);
        if (!translated) co_return unexpected(translated.error());
        texts.append(*translated);
        // A blank segment comes back unchanged and is still appended, so the result has as many
        // segments as the input, with the same times.
        translation.segments.append(TranscriptionSegment{*translated, segment.startTime, segment.endTime});
    }
    translation.text = texts.join(QLatin1Char(' '));
    co_return translation;
}

QCoro::Task<Result<QString, TranslationError>> TranslationService::translateOne(QString text,
                                                                               std::optional<QString> sourceLanguage,
                                                                               QString targetLanguage, quint64 launch,
                                                                               CancellationToken cancel)
{
    // Nothing to say: asking the model would only invite it to make something up.
    if (text.trimmed().isEmpty()) co_return text;
    // Checked before each request, so a cancellation between two segments ends the loop in
    // translate without sending the next one.
    if (cancel.isCancelled()) co_return unexpected(TranslationError{TranslationError::Kind::Cancelled, {}});
    // The text is the user's own, so it reaches the log only through Log::redacted.
    qCInfo(lcTranslationService).noquote() << "Translating into" << targetLanguage << Log::redacted(text);
    auto exchange = m_languageModel.streamChatCompletion(buildMessages(text, sourceLanguage, targetLanguage), cancel,
                                                         chatOptions(text), launch);
    Result<QString, SummarizationError> answer = co_await std::move(exchange);
    if (!answer) co_return unexpected(fromSummarization(answer.error()));
    const QString translated = SummarizationService::stripReasoning(*answer);
    // Tested after the reasoning is stripped: an answer made up of nothing but reasoning counts as
    // empty too.
    if (translated.isEmpty())
        co_return unexpected(TranslationError{TranslationError::Kind::EmptyAnswer, {}});
    co_return translated;
}
