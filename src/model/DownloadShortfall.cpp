/*
 * Formats both byte counts with the same size formatter, received before total.
 */
#include "model/DownloadShortfall.h"

#include "base/L10n.h"

QString DownloadShortfall::text() const
{
    return L10n::format(QT_TRID_NOOP("download.cutShort %@ %@"), L10n::dataSize(received), L10n::dataSize(total));
}
