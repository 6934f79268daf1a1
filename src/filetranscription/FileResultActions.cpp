/*
 * Copies, saves, exports and speaks the result of a file entry. Copying and saving take
 * displayText() and do nothing when there is none; exportAll() picks a free name for each entry
 * with a result and hands the writing to save(). speak() chooses its text itself, so that
 * timestamps are not read out.
 */
#include "filetranscription/FileResultActions.h"

#include "filetranscription/media/FileAudioReader.h"
#include "platform/clipboard/ClipboardManager.h"
#include "base/AtomicFile.h"
#include "speech/TextToSpeechService.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcFileResultActions, "com.parlanscribe.FileResultActions")

namespace {

// The name of the text file a source is exported to: its file name without the last extension,
// then ".txt" (talk.final.mp3 gives talk.final.txt).
QString exportBaseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name, not an extension: .notes stays whole, like
    // a name without a dot.
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

FileResultActions::FileResultActions(TextToSpeechService& speech) : m_speech(speech) {}

void FileResultActions::copy(const TranscriptionFile& file) const
{
    const std::optional<QString> text = file.displayText();
    if (!text) return;
    ClipboardManager().writeText(*text);
    qCInfo(lcFileResultActions).noquote() << QStringLiteral("Copied result for: %1").arg(file.filename());
}

Result<void, FileResultError> FileResultActions::save(const TranscriptionFile& file, const QString& path) const
{
    const std::optional<QString> text = file.displayText();
    if (!text) return {};
    const QByteArray bytes = text->toUtf8();
    // The path goes through the same conversion as the source files' paths, and the bytes through
    // an atomic write, so a failed save does not leave half a file under the name.
    const Result<void, std::string> written =
        AtomicFile::write(FileAudioReader::localPath(path), std::string_view(bytes.constData(), size_t(bytes.size())),
                          AtomicFile::Access::Shared);
    if (!written) {
        qCCritical(lcFileResultActions).noquote()
            << QStringLiteral("Saving failed: %1").arg(QString::fromStdString(written.error()));
        return unexpected(FileResultError{FileResultError::Kind::WriteFailed, QString::fromStdString(written.error())});
    }
    qCInfo(lcFileResultActions).noquote() << QStringLiteral("Saved result to: %1").arg(path);
    return {};
}

Result<QStringList, FileResultError> FileResultActions::exportAll(const QList<TranscriptionFile>& files,
                                                                  const QString& folder) const
{
    const QDir directory(folder);
    // The folder is not created: a missing one ends the export before anything is written.
    if (!directory.exists()) return unexpected(FileResultError{FileResultError::Kind::FolderMissing, folder});
    QStringList written;
    QSet<QString> taken;  // names this export has written, so two sources never share one
    for (const TranscriptionFile& entry : files) {
        if (!entry.result) continue;
        const QString base = exportBaseName(entry.filename());
        QString name = base + QStringLiteral(".txt");
        // Counts up until the name is free both in this export and on disk: talk.mp3 and talk.wav
        // exported to an empty folder give talk.txt and talk (2).txt.
        for (int n = 2; taken.contains(name) || QFileInfo::exists(directory.filePath(name)); ++n)
            name = QStringLiteral("%1 (%2).txt").arg(base).arg(n);
        taken.insert(name);
        const QString path = directory.filePath(name);
        const Result<void, FileResultError> saved = save(entry, path);
        // Files written before the failure stay in the folder, though their paths are not
        // returned.
        if (!saved) return unexpected(saved.error());
        written.append(path);
    }
    return written;
}

void FileResultActions::speak(const TranscriptionFile& file, const UserSettings& settings) const
{
    // What is shown is what is spoken, in its own language: a translation in the language it was
    // made into, a summary or transcript in the transcript's.
    if (file.showSummary && file.summary) {
        m_speech.speak(*file.summary, file.effectiveLanguage(), settings);
    } else if (file.showTranslation && file.translatedText) {
        m_speech.speak(*file.translatedText, file.translationLanguage, settings);
    } else if (file.result) {
        // Reached also when a summary or translation is switched on but not there yet: the flag
        // alone does not choose the text.
        m_speech.speak(file.result->text, file.effectiveLanguage(), settings);
    }
}
