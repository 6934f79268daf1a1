#pragma once

#include "base/Result.h"
#include "dictation/UpdateError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The newest release as the feed announces it.
struct ReleaseInfo {
    QString version;  // dotted numbers, "1.4.2"
    QUrl link;        // the release page; always http or https
};

// The release feed is a small JSON object: {"version": "1.4.2", "url": "https://…"}. Other keys
// are ignored. The feed comes from the network, so everything in it is checked before anyone
// shows it: the version must be dotted numbers and the link a web address.
namespace ReleaseFeed {

Result<ReleaseInfo, UpdateError> parse(const QByteArray& json);

// <0, 0 or >0 as a is older than, the same as or newer than b; missing parts count as 0, so
// "1.2" equals "1.2.0". Both must be dotted numbers.
int compareVersions(const QString& a, const QString& b);

bool isVersion(const QString& text);

}  // namespace ReleaseFeed
