// Export of spoken text: the espeak-ng command renders a WAV file, which is then encoded as M4A.
#include "speech/SystemTTSEngine.h"

#include "platform/audio/M4AExport.h"
#include "platform/process/ProcessRunner.h"
#include "platform/process/ScratchFolder.h"
#include "platform/synth/EspeakCommand.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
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

// The temporary files of one export, removed on every way out.
struct TemporaryFiles {
    QString text;
    QString speech;
    ~TemporaryFiles()
    {
        QFile::remove(text);
        QFile::remove(speech);
    }
};

// In this process's scratch folder, so that what a killed export leaves is removed at the next
// start; in the temporary folder when that folder can't be had.
QString temporaryPath(const QString& extension)
{
    const std::optional<std::filesystem::path> scratch = ScratchFolder::ofThisProcess();
    const QString folder = scratch ? QString::fromStdString(scratch->string()) : QDir::tempPath();
    return QDir(folder).filePath(QString::fromUtf8(ScratchFolder::kFilePrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces) + extension);
}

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
    TemporaryFiles files{temporaryPath(QStringLiteral(".txt")), temporaryPath(QStringLiteral(".wav"))};

    QSaveFile textFile(files.text);
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(trimmed.toUtf8()) < 0 || !textFile.commit())
        co_return finish(unexpected(TTSExportError::failed(-3, QStringLiteral("Cannot write the text file: %1").arg(textFile.errorString()))));

    if (context->cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
    const std::filesystem::path program = EspeakCommand::program().toStdString();
    std::vector<std::string> arguments;
    for (const QString& argument : EspeakCommand::arguments(voiceName, wpm, files.speech, files.text)) arguments.push_back(argument.toStdString());
    const std::chrono::milliseconds deadline = renderDeadline(trimmed);
    QFuture<Result<ProcessOutput, ProcessError>> rendering = QtConcurrent::run([program, arguments, deadline, context] {
        ProcessRunner::Options options;
        options.cancel = &context->cancelled;
        options.deadline = deadline;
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
    const std::filesystem::path source = files.speech.toStdString();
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
