/*
 * Fetches the release feed over HTTP, parses it and compares the version it names with the running
 * one. start() enables checking on a later turn of the event loop; checkForUpdates() runs the
 * check() coroutine and turns its result into a signal, while check() can also be awaited
 * directly. m_checking keeps two checks from overlapping, and m_canCheck tells observers when a
 * new one may begin.
 */
#include "dictation/UpdateManager.h"

#include <QCoroNetworkReply>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcUpdate, "com.parlanscribe.UpdateManager")

namespace {
// A release feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFeedBytes = 64 * 1024;
// Inactivity limit of the feed request (not a limit on the whole transfer).
constexpr int kTransferTimeoutMs = 15000;
}  // namespace

QUrl UpdateManager::configuredFeedUrl()
{
    return QUrl(QStringLiteral(PARLANSCRIBE_UPDATE_FEED_URL));
}

UpdateManager::UpdateManager(QUrl feedUrl, QString currentVersion, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_feedUrl(std::move(feedUrl)),
      m_currentVersion(std::move(currentVersion))
{
}

UpdateManager::~UpdateManager() = default;

bool UpdateManager::feedUsable() const
{
    const QString scheme = m_feedUrl.scheme();
    return m_feedUrl.isValid() && !m_feedUrl.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void UpdateManager::start()
{
    if (m_started) return;
    m_started = true;
    if (!feedUsable()) {
        if (!m_feedUrl.isEmpty()) qCWarning(lcUpdate) << "The release feed address is not a web address; update checks are off.";
        else qCInfo(lcUpdate) << "No release feed configured; update checks are off.";
        return;
    }
    // m_checking is read when the timer fires: a check begun in the meantime keeps the flag false
    // until it ends.
    QTimer::singleShot(0, this, [this] { setCanCheck(!m_checking); });
}

void UpdateManager::setCanCheck(bool canCheck)
{
    if (m_canCheck == canCheck) return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

void UpdateManager::checkForUpdates()
{
    QCoro::connect(check(), this, [this](const UpdateCheckResult& result) { emit checkFinished(result); });
}

QCoro::Task<UpdateCheckResult> UpdateManager::check()
{
    if (!feedUsable()) co_return unexpected(UpdateError::noFeed);
    if (m_checking) co_return unexpected(UpdateError::busy);
    // Set before the coroutine first suspends, so a second call during the download gets busy.
    m_checking = true;
    setCanCheck(false);

    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QPointer<QNetworkReply> reply = m_network->get(request);
    bool tooLarge = false;
    // 65536 received bytes still pass, 65537 abort. The abort finishes the reply, which resumes
    // the co_await below.
    connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes && reply) {
            tooLarge = true;
            reply->abort();
        }
    });
    QPointer<UpdateManager> self(this);
    co_await reply.get();
    if (!self || !reply) co_return unexpected(UpdateError::network);  // torn down mid-check

    UpdateCheckResult result = unexpected(UpdateError::network);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the reply's error: an aborted reply carries one too and would otherwise count
    // as a network failure.
    if (tooLarge) {
        qCWarning(lcUpdate) << "The release feed is larger than" << kMaxFeedBytes << "bytes.";
        result = unexpected(UpdateError::malformedFeed);
    } else if (reply->error() != QNetworkReply::NoError || status != 200) {
        // Qt's own text is in the desktop's language; the log names the error.
        qCWarning(lcUpdate) << "Update check failed:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())
                            << "status" << status;
    } else if (auto release = ReleaseFeed::parse(reply->readAll()); !release) {
        qCWarning(lcUpdate) << "The release feed does not describe a release.";
        result = unexpected(release.error());
    } else {
        // A current version that isVersion() rejects gives newer = false; the release found is
        // still returned as a success.
        const bool newer = ReleaseFeed::isVersion(m_currentVersion)
            && ReleaseFeed::compareVersions(release->version, m_currentVersion) > 0;
        qCInfo(lcUpdate).noquote() << "Newest release" << release->version << (newer ? "is newer." : "is not newer.");
        result = UpdateCheck{*release, newer};
    }
    reply->deleteLater();
    // Cleared before the signal, so a slot reacting to it can start the next check without getting
    // busy. After a check() made before start(), m_started keeps the flag false.
    m_checking = false;
    setCanCheck(m_started);
    co_return result;
}
