/*
 * Turns a name into an SVG icon from the resources, testing the path first because a QIcon made
 * from a missing file need not be null.
 */
#include "windows/common/AppIcons.h"

#include <QFile>

namespace AppIcons {

QIcon icon(const QString& name)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace AppIcons
