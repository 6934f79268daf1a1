/*
 * Sets up the dialog behind each panel function and decides which files of a drag count as media.
 * standard() fills the struct with lambdas that keep no state: each makes a dialog, sets its mode
 * and filter, and hands it to FileDialogs::open with a callback that turns the chosen URLs into
 * the answer. The media panel stays silent on an empty answer, while the save and folder panels
 * report none. carriesFiles asks only for a local file and droppedMediaUrls also checks the
 * extension, so a drag can pass the first and still yield nothing.
 */
#include "windows/filetranscription/FilePanels.h"

#include "model/AudioFileFormat.h"
#include "base/L10n.h"
#include "windows/common/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

namespace {

// Qt expects a label followed by the patterns in brackets, split by spaces. The extension "mp3"
// adds "*.mp3 *.MP3".
QString mediaFilter()
{
    QStringList patterns;
    for (AudioFileFormat format : allCases<AudioFileFormat>()) {
        const QString extension = toString(format);
        // Upper-case names (TALK.MP3) are listed too: the extension is compared in lower case.
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    return L10n::text(QT_TRID_NOOP("fileTranscription.panel.mediaFiles")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

// Each panel says what it is for (left alone, Qt titles them by mode: "Find Directory") and starts
// where the user last chose.
QFileDialog* makeDialog(QWidget* parent, const QString& objectName, const char* titleKey)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(L10n::text(titleKey));
    dialog->setDirectory(FileDialogs::startFolder());
    return dialog;
}

// The panel's one URL, or none when it is cancelled or closed without an answer.
void reportOneUrl(QFileDialog* dialog, FilePanels::UrlDone done)
{
    // `done` is moved into the callback because the answer comes after this function has returned.
    FileDialogs::open(dialog, [done = std::move(done)](const QList<QUrl>& urls) {
        // An empty list and an empty first URL both become none, so callers have one case to test.
        done(urls.isEmpty() || urls.first().isEmpty() ? std::nullopt : std::optional(urls.first()));
    });
}

// The save panels share one body: a suggested name and one kind of file.
void chooseSaveURL(QWidget* parent, const QString& objectName, const char* titleKey, const QString& suggestedName,
                   const QString& filter, const QString& suffix, FilePanels::UrlDone done)
{
    QFileDialog* dialog = makeDialog(parent, objectName, titleKey);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filter);
    // Added by Qt when the typed name has no suffix: with "txt", "notes" becomes "notes.txt".
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(suggestedName);
    reportOneUrl(dialog, std::move(done));
}

}  // namespace

FilePanels FilePanels::standard()
{
    FilePanels panels;
    panels.chooseMediaFiles = [](QWidget* parent, UrlsDone done) {
        QFileDialog* dialog = makeDialog(parent, QStringLiteral("mediaFilesPanel"), QT_TRID_NOOP("fileTranscription.panel.mediaFiles.title"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(mediaFilter());
        FileDialogs::open(dialog, [done = std::move(done)](const QList<QUrl>& urls) {
            if (!urls.isEmpty()) done(urls);
        });
    };
    panels.chooseTextSaveURL = [](QWidget* parent, const QString& suggestedName, UrlDone done) {
        chooseSaveURL(parent, QStringLiteral("textSavePanel"), QT_TRID_NOOP("fileTranscription.panel.saveText.title"), suggestedName,
                      L10n::text(QT_TRID_NOOP("fileTranscription.panel.plainText")) + QStringLiteral(" (*.txt)"),
                      QStringLiteral("txt"), std::move(done));
    };
    panels.chooseAudioSaveURL = [](QWidget* parent, const QString& suggestedName, UrlDone done) {
        chooseSaveURL(parent, QStringLiteral("audioSavePanel"), QT_TRID_NOOP("fileTranscription.panel.exportAudio.title"), suggestedName,
                      L10n::text(QT_TRID_NOOP("fileTranscription.panel.audio")) + QStringLiteral(" (*.m4a)"),
                      QStringLiteral("m4a"), std::move(done));
    };
    panels.chooseFolder = [](QWidget* parent, UrlDone done) {
        QFileDialog* dialog = makeDialog(parent, QStringLiteral("folderPanel"), QT_TRID_NOOP("fileTranscription.panel.exportAll.title"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        reportOneUrl(dialog, std::move(done));
    };
    return panels;
}

QList<QUrl> droppedMediaUrls(const QMimeData* data)
{
    QList<QUrl> accepted;
    if (!data || !data->hasUrls()) return accepted;
    // Fetched once for the whole drag, not for each URL.
    const QSet<QString> extensions = supportedExtensions();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // suffix() is what follows the last dot, so "talk.part1.MP3" gives "MP3" and is compared
        // as "mp3". A name without a dot gives an empty suffix.
        if (extensions.contains(QFileInfo(url.path()).suffix().toLower())) accepted << url;
    }
    return accepted;
}

// Stops at the first local file, whatever its extension. A drag of web addresses alone gives
// false, as does a null `data`.
bool carriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    return false;
}
