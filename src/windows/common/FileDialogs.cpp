#include "windows/common/FileDialogs.h"

#include <QFileDialog>

#include <memory>

namespace FileDialogs {

namespace {

void run(QFileDialog* dialog, Answer done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& file) {
        *answered = true;
        done(file.isEmpty() ? std::nullopt : std::optional(file));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered) done(std::nullopt);
    });
    dialog->open();
}

}  // namespace

void chooseSaveLocation(QWidget* parent, const QString& suggestedName, const QString& filter, const QString& suffix,
                        Answer done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("savePanel"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(suggestedName);
    run(dialog, std::move(done));
}

void chooseFileToOpen(QWidget* parent, const QString& filter, Answer done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    run(dialog, std::move(done));
}

}  // namespace FileDialogs
