// Export of spoken text: the espeak-ng command renders a WAV file, which is then encoded as M4A.
#include "speech/SystemTTSEngine.h"

#include "base/AtomicFile.h"
#include "platform/audio/M4AExport.h"
#include "platform/synth/EspeakCommand.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <csignal>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcSystemTTSEngine)

// The running export's command and conversion, so a cancel can reach either.
struct SystemTTSEngine::ExportContext {
    std::mutex lock;
    QPointer<QProcess> process;        // guarded by lock
    std::atomic<bool> cancelled{false};  // raised by a cancel; polled by the conversion

    void cancel()
    {
        cancelled = true;
        std::lock_guard guard(lock);
        if (process && process->state() != QProcess::NotRunning) process->terminate();
    }
};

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
    // Ends the export whichever way it goes: the flag falls and the context lets go of the command.
    auto finish = [self, context](Result<void, TTSExportError> result) {
        {
            std::lock_guard guard(context->lock);
            context->process.clear();
        }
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
    const QString speechPath = QString::fromStdString(speech->path().string());

    auto process = std::make_unique<QProcess>();
    process->setProgram(EspeakCommand::program());
    process->setArguments(EspeakCommand::arguments(voiceName, wpm, QStringLiteral("/dev/stdout")));
    process->setStandardOutputFile(speechPath);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    {
        std::lock_guard guard(context->lock);
        context->process = process.get();
    }
    if (context->cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
    const bool started = co_await qCoro(process.get()).start();
    if (!started) co_return finish(unexpected(TTSExportError::failed(-4, QStringLiteral("Cannot start espeak-ng: %1").arg(process->errorString()))));
    // A command that ends early closes its input: the write fails quietly and its exit says why.
    process->write(trimmed.toUtf8());
    process->closeWriteChannel();
    co_await qCoro(process.get()).waitForFinished(-1);
    {
        std::lock_guard guard(context->lock);
        context->process.clear();
    }
    const bool terminated = process->exitStatus() == QProcess::CrashExit || process->exitCode() == SIGTERM;
    if (context->cancelled || terminated) co_return finish(unexpected(TTSExportError::cancelled()));
    if (process->exitCode() != 0) {
        const int status = process->exitCode();
        co_return finish(unexpected(TTSExportError::failed(status, QStringLiteral("Speech synthesis failed (exit %1)").arg(status))));
    }
    process.reset();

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
