// Export of spoken text: the espeak-ng command renders a WAV file, which is then encoded as M4A.
#include "speech/SystemTTSEngine.h"

#include "platform/audio/M4AExport.h"
#include "platform/synth/EspeakCommand.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>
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

QString temporaryPath(const QString& extension)
{
    return QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + extension);
}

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
    TemporaryFiles files{temporaryPath(QStringLiteral(".txt")), temporaryPath(QStringLiteral(".wav"))};

    QSaveFile textFile(files.text);
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(trimmed.toUtf8()) < 0 || !textFile.commit())
        co_return finish(unexpected(TTSExportError::failed(-3, QStringLiteral("Cannot write the text file: %1").arg(textFile.errorString()))));

    auto process = std::make_unique<QProcess>();
    process->setProgram(EspeakCommand::program());
    process->setArguments(EspeakCommand::arguments(voiceName, wpm, files.speech, files.text));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    {
        std::lock_guard guard(context->lock);
        context->process = process.get();
    }
    if (context->cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
    const bool started = co_await qCoro(process.get()).start();
    if (!started) co_return finish(unexpected(TTSExportError::failed(-4, QStringLiteral("Cannot start espeak-ng: %1").arg(process->errorString()))));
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
