#pragma once

#include "platform/net/FileDownloader.h"

#include <QString>

// A failed download as the user is told it, in the user's language: what went wrong and what to
// do about it, as a clause to follow "…could not be downloaded: ". The transfer library's own
// words never reach the screen; they stay in `detail`, for the log.
//
// `folder` is where the file was going, named when its disk is full or cannot be written;
// `expectedSize` is the file's size from the catalogue, which stands in for a length the server
// did not announce. Cancelled has no text: a cancelled download is not told as a failure.
QString downloadErrorText(const DownloadError& error, const QString& folder, qint64 expectedSize);
