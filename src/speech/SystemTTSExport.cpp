// Export of spoken text: the espeak-ng command renders a WAV file, which is then encoded as M4A.
#include "speech/SystemTTSEngine.h"

#include "base/AtomicFile.h"
#include "platform/audio/M4AExport.h"
#include "platform/process/ProcessRunner.h"
#include "platform/synth/EspeakCommand.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSystemTTSEngine)

// The running export's cancel flag, polled by the command's run and by the conversion.
struct SystemTTSEngine::ExportContext {
    std::atomic<bool> cancelled{false};

    void cancel() { cancelled = true; }
};

namespace {

// The command may take its time over a long text, but not for ever.
std::chrono::milliseconds renderDeadline(const QString& text) { return std::chrono::minutes(10) + std::chrono::milliseconds(text.size()); }

}  // namespace

QCoro::Task<Result<void, TTSExportError>> SystemTTSEngine::exportToFile(QString text, std::optional<QString> language,
                                                                        UserSettings settings, QString destination)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return {};
    if (m_isExporting) {
        qCCritical(lcSystemTTSEngine) << "Export already in progress";
        co_return {};
    }
    setExporting(true);
    if (!m_exportContext) m_exportContext = std::make_shared<ExportContext>();
    const std::shared_ptr<ExportContext> context = m_exportContext;
    context->cancelled = false;
    QPointer<SystemTTSEngine> self(this);
    // Ends the export whichever way it goes.
    auto finish = [self](Result<void, TTSExportError> result) {
        if (self) self->setExporting(false);
        return result;
    };

    const std::optional<QString> spokenLanguage = language ? language : detectLanguage(trimmed);
    const std::optional<SpeechVoice> chosen = voice(spokenLanguage, settings);
    // No voice for the language is installed: the command's own American English voice.
    const QString voiceName = chosen ? chosen->identifier : QStringLiteral("en-us");
    const int wpm = wordsPerMinute(settings.ttsRate);
    // The text reaches the command on its standard input and the speech comes back into an unnamed
    // file beside the destination, so nothing the user said is ever left on disk under a name,
    // not even by a process killed mid-way. The command writes it through /dev/stdout, which
    // lets it go back and complete the WAV header.
    Result<AtomicFile::Pending, std::string> speech = AtomicFile::Pending::create(destination.toStdString(), AtomicFile::Access::Private);
    if (!speech)
        co_return finish(unexpected(TTSExportError::failed(-3, QStringLiteral("Cannot write the speech file: %1").arg(QString::fromStdString(speech.error())))));

    if (context->cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
    const std::filesystem::path program = EspeakCommand::program().toStdString();
    std::vector<std::string> arguments;
    for (const QString& argument : EspeakCommand::arguments(voiceName, wpm, QStringLiteral("/dev/stdout"))) arguments.push_back(argument.toStdString());
    const std::chrono::milliseconds deadline = renderDeadline(trimmed);
    const int speechFile = speech->descriptor();
    std::string input = trimmed.toStdString();
    QFuture<Result<ProcessOutput, ProcessError>> rendering = QtConcurrent::run([program, arguments, deadline, context, speechFile, input] {
        ProcessRunner::Options options;
        options.cancel = &context->cancelled;
        options.deadline = deadline;
        options.standardInput = input;
        options.standardOutputFile = speechFile;
        return ProcessRunner::run(program, arguments, options);
    });
    const Result<ProcessOutput, ProcessError> rendered = co_await rendering;
    if (!rendered) {
        switch (rendered.error().kind) {
        case ProcessError::Kind::Cancelled: co_return finish(unexpected(TTSExportError::cancelled()));
        case ProcessError::Kind::TimedOut:
            co_return finish(unexpected(TTSExportError::failed(
                -5, QStringLiteral("Speech synthesis did not finish within %1 min").arg(std::chrono::ceil<std::chrono::minutes>(deadline).count()))));
        case ProcessError::Kind::LaunchFailed:
            co_return finish(unexpected(
                TTSExportError::failed(-4, QStringLiteral("Cannot start espeak-ng: %1").arg(QString::fromStdString(rendered.error().detail)))));
        }
    }
    const bool terminated = rendered->signalled || rendered->status == SIGTERM;
    if (context->cancelled || terminated) co_return finish(unexpected(TTSExportError::cancelled()));
    if (rendered->status != 0) {
        const int status = rendered->status;
        co_return finish(unexpected(TTSExportError::failed(status, QStringLiteral("Speech synthesis failed (exit %1)").arg(status))));
    }

    // A cancel that came while the command was ending is honoured here, before any conversion.
    if (context->cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
    const std::filesystem::path source = speech->path();
    const std::filesystem::path target = destination.toStdString();
    QFuture<Result<void, M4AExportError>> conversion =
        QtConcurrent::run([source, target, context] { return M4AExport::convert(source, target, context->cancelled); });
    const Result<void, M4AExportError> converted = co_await conversion;
    if (!converted) co_return finish(unexpected(conversionError(converted.error())));
    qCInfo(lcSystemTTSEngine).noquote() << "System TTS exported to:" << QFileInfo(destination).fileName();
    co_return finish({});
}

void SystemTTSEngine::cancelRunningExport()
{
    if (m_exportContext) m_exportContext->cancel();
}
