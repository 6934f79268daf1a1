/*
 * Shows file panels and hands the answer to a callback. A chooser looks up its title and calls the
 * matching panel function, which sets up a dialog in the start folder and passes it through run()
 * to open(). There the dialog's several signals are reduced to one answer, and the folder of a
 * local choice is stored for the next panel.
 */
#include "windows/common/FileDialogs.h"

#include "base/L10n.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace FileDialogs {

namespace {

// Main thread only, as the panels are.
QString& lastFolder()
{
    // Empty until the first local choice, which startFolder() reads as having no last folder.
    static QString folder;
    return folder;
}

// Only the first address counts. Choosing the file /a/b/x.json stores /a/b, while choosing the
// folder /a/b in a Directory dialog stores /a/b itself.
void remember(const QFileDialog* dialog, const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    const QFileInfo chosen(urls.first().toLocalFile());
    lastFolder() = dialog->fileMode() == QFileDialog::Directory ? chosen.absoluteFilePath() : chosen.absolutePath();
}

// Narrows the list to a single local path. An address that is not a local file gives nullopt, so
// the caller can't tell it from a cancelled panel.
void run(QFileDialog* dialog, Answer done)
{
    open(dialog, [done = std::move(done)](const QList<QUrl>& urls) {
        if (urls.isEmpty() || !urls.first().isLocalFile()) done(std::nullopt);
        else done(urls.first().toLocalFile());
    });
}

}  // namespace

QString startFolder()
{
    const QString& last = lastFolder();
    // Checked at each opening, because the folder may have been removed or unmounted since it was
    // stored.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void open(QFileDialog* dialog, std::function<void(const QList<QUrl>&)> done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared, because the lambda below is copied into three connections; a bool captured by value
    // would be separate in each copy and `done` could run more than once.
    auto answered = std::make_shared<bool>(false);
    auto answer = [dialog, done = std::move(done), answered](const QList<QUrl>& urls) {
        if (*answered) return;
        *answered = true;
        remember(dialog, urls);
        done(urls);
    };
    QObject::connect(dialog, &QFileDialog::urlsSelected, dialog, answer);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files) urls << QUrl::fromLocalFile(file);
        answer(urls);
    });
    // An accepted dialog emits this too, after its selection signals, and the flag then drops the
    // empty answer. After a cancel it is the first signal to arrive, so it reports that nothing
    // was chosen.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answer](int) { answer({}); });
    dialog->open();
}

void chooseSaveLocation(QWidget* parent, const QString& title, const QString& suggestedName, const QString& filter,
                        const QString& suffix, Answer done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("savePanel"));
    dialog->setWindowTitle(title);
    dialog->setDirectory(startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    // A name typed without an extension gets this one: "notes" with the suffix "json" becomes
    // "notes.json".
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(suggestedName);
    run(dialog, std::move(done));
}

void chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter, Answer done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setWindowTitle(title);
    dialog->setDirectory(startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    run(dialog, std::move(done));
}

SaveChooser saveChooser(const char* titleKey)
{
    // Captures the pointer, not the text, so the key must live as long as the chooser does; a
    // string literal does.
    return [titleKey](QWidget* parent, const QString& suggestedName, const QString& filter, const QString& suffix, Answer done) {
        chooseSaveLocation(parent, L10n::text(titleKey), suggestedName, filter, suffix, std::move(done));
    };
}

OpenChooser openChooser(const char* titleKey)
{
    return [titleKey](QWidget* parent, const QString& filter, Answer done) {
        chooseFileToOpen(parent, L10n::text(titleKey), filter, std::move(done));
    };
}

}  // namespace FileDialogs
