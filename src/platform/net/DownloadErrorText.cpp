/*
 * Turns a failed download into one translated clause by switching on the error's kind and filling
 * a message key with the host, folder or sizes. HTTP failures first pass through a helper that
 * picks the key from the status code. Nothing is kept between calls, and a cancelled download
 * yields an empty string.
 */
#include "platform/net/DownloadErrorText.h"

#include "base/L10n.h"

#include <QDir>

namespace {

using Kind = DownloadError::Kind;

// The key of an answer that was not 2xx: gone, refused, or a server that may do better soon.
const char* statusKey(long status)
{
    if (status == 404 || status == 410) return QT_TRID_NOOP("download.notFound %@ %@");
    // 503 lands here, while 403 falls through to the refusal below. All three keys take the same
    // two values, host then status, so the caller can format whichever comes back.
    if (status == 408 || status == 429 || status >= 500) return QT_TRID_NOOP("download.serverBusy %@ %@");
    return QT_TRID_NOOP("download.refused %@ %@");
}

}  // namespace

QString downloadErrorText(const DownloadError& error, const QString& folder, qint64 expectedSize)
{
    const QString host = QString::fromStdString(error.host);
    const QString where = QDir::toNativeSeparators(folder);
    switch (error.kind) {
    case Kind::CannotConnect: return L10n::format(QT_TRID_NOOP("download.cannotConnect %@"), host);
    case Kind::HostNotFound: return L10n::format(QT_TRID_NOOP("download.hostNotFound %@"), host);
    case Kind::TimedOut: return L10n::format(QT_TRID_NOOP("download.timedOut %@"), host);
    case Kind::ConnectionLost: return L10n::format(QT_TRID_NOOP("download.connectionLost %@"), host);
    case Kind::Certificate: return L10n::format(QT_TRID_NOOP("download.certificate %@"), host);
    case Kind::Network: return L10n::format(QT_TRID_NOOP("download.failed %@"), host);
    case Kind::HttpStatus: return L10n::format(statusKey(error.httpStatus), host, QString::number(error.httpStatus));
    case Kind::Truncated: {
        // A negative total means no length was announced: -1 with an expected size of 5000 gives
        // 5000. An announced 0 is kept, and takes the text without a total.
        const qint64 total = error.total >= 0 ? error.total : expectedSize;
        if (total <= 0) return L10n::format(QT_TRID_NOOP("download.cutShortAfter %@"), L10n::dataSize(error.received));
        return L10n::format(QT_TRID_NOOP("download.cutShort %@ %@"), L10n::dataSize(error.received), L10n::dataSize(total));
    }
    case Kind::ChecksumMismatch:
    case Kind::Rejected: return L10n::format(QT_TRID_NOOP("download.notTheFile %@"), host);
    case Kind::DiskFull: {
        // Same fallback as for a truncated download; without a positive size only the folder is
        // named.
        const qint64 needed = error.total >= 0 ? error.total : expectedSize;
        if (needed <= 0) return L10n::format(QT_TRID_NOOP("download.noSpace %@"), where);
        return L10n::format(QT_TRID_NOOP("download.diskFull %@ %@"), where, L10n::dataSize(needed));
    }
    case Kind::FileSystem:
        // No system error: the file's temporary is held by another download.
        if (error.systemError == 0) return L10n::format(QT_TRID_NOOP("download.busy %@"), where);
        return L10n::format(QT_TRID_NOOP("download.cannotWrite %@ %@"), where, L10n::systemErrorText(error.systemError));
    case Kind::Cancelled: break;
    }
    // Reached by Cancelled; callers must be ready for an empty text.
    return {};
}
