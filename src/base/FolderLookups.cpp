/*
 * Supplies the screen text and log warnings for folder looks that run() refuses or gives up on.
 * The screen text carries the whole path, the log lines just the folder's last component.
 */
#include "base/FolderLookups.h"

#include "base/L10n.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolderLookups, "com.parlanscribe.FolderLookups")

QString FolderNoAnswer::errorDescription() const
{
    // The %@ is part of the lookup key; the path fills the %1 of the catalogue text.
    return L10n::format(QT_TRID_NOOP("folder.notAnswering %@"), QDir::toNativeSeparators(folder));
}

FolderLookups::FolderLookups(QString folder, std::chrono::milliseconds bound) : m_folder(std::move(folder)), m_bound(bound) {}

void FolderLookups::refused(const QString& folder)
{
    qCWarning(lcFolderLookups).noquote() << QStringLiteral("Not looking into %1: looks left waiting there have not come back.")
                                                .arg(QDir(folder).dirName());
}

// Static, taking the coroutine's own copies, since the FolderLookups may be destroyed while run()
// is suspended.
void FolderLookups::notAnswered(const QString& folder, std::chrono::milliseconds bound)
{
    // Dividing as double keeps fractions: 1500 ms reads "1.5 s", the default bound "10 s".
    qCWarning(lcFolderLookups).noquote() << QStringLiteral("A look into %1 did not come back within %2 s: the folder does not answer.")
                                                .arg(QDir(folder).dirName())
                                                .arg(double(bound.count()) / 1000.0);
}
