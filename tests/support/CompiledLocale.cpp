/*
 * Runs localedef on first demand for a name and answers later calls from a map, whose temporary
 * folders are removed when the process ends.
 */
#include "CompiledLocale.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

QString compiledLocaleFolder(const QString& name)
{
    // localedef takes seconds: each locale is made once and kept until the process ends.
    static QMap<QString, std::shared_ptr<QTemporaryDir>> made;
    if (!made.contains(name)) {
        auto folder = std::make_shared<QTemporaryDir>();
        // "ru_RU.UTF-8" splits into source "ru_RU" and charmap "UTF-8".
        const QString source = name.section(u'.', 0, 0);
        const QString charmap = name.contains(u'.') ? name.section(u'.', 1) : QStringLiteral("UTF-8");
        if (folder->isValid())
            QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), source, QStringLiteral("-f"), charmap, folder->filePath(name)});
        // A failed attempt is stored too, so it is not repeated; the directory check below decides
        // success.
        made.insert(name, folder);
    }
    const QString folder = made.value(name)->path();
    return QFileInfo(QDir(folder).filePath(name)).isDir() ? folder : QString();
}
