#include "dictation/ReleaseFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace ReleaseFeed {
namespace {

QList<qulonglong> parts(const QString& version)
{
    QList<qulonglong> numbers;
    for (const QString& part : version.split(QLatin1Char('.'))) numbers.append(part.toULongLong());
    return numbers;
}

}  // namespace

bool isVersion(const QString& text)
{
    // At most four parts of at most nine digits: no overflow, nothing a label could render oddly.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    return pattern.match(text).hasMatch();
}

int compareVersions(const QString& a, const QString& b)
{
    const QList<qulonglong> left = parts(a), right = parts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qulonglong l = i < left.size() ? left[i] : 0;
        const qulonglong r = i < right.size() ? right[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

Result<ReleaseInfo, UpdateError> parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return unexpected(UpdateError::malformedFeed);
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!version.isString() || !url.isString()) return unexpected(UpdateError::malformedFeed);

    ReleaseInfo info{version.toString().trimmed(), QUrl(url.toString().trimmed(), QUrl::StrictMode)};
    if (!isVersion(info.version)) return unexpected(UpdateError::malformedFeed);
    // Only a web page may be offered to open: a file:, javascript: or custom-scheme link from the
    // network must never reach the desktop's URL handler.
    const QString scheme = info.link.scheme();
    if (!info.link.isValid() || info.link.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return unexpected(UpdateError::malformedFeed);
    return info;
}

}  // namespace ReleaseFeed
