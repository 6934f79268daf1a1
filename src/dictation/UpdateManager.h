#pragma once

#include "base/Result.h"
#include "dictation/ReleaseFeed.h"
#include "dictation/UpdateError.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// What a finished check found: the newest release and whether it is newer than this program.
struct UpdateCheck {
    ReleaseInfo latest;
    bool updateAvailable = false;
};
using UpdateCheckResult = Result<UpdateCheck, UpdateError>;

// Looks for a newer release in the release feed whose address the program was built with. It
// only announces: a newer version is reported with its link, nothing is downloaded or installed.
// The application object creates the one instance and hands it to the delegate, the menu and the
// about tab. Main thread only.
class UpdateManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // The build setting PARLANSCRIBE_UPDATE_FEED_URL; empty when update checks are off.
    static QUrl configuredFeedUrl();

    UpdateManager(QUrl feedUrl, QString currentVersion, QObject* parent = nullptr);
    ~UpdateManager() override;

    // Called once the application has launched. Whether a check is possible is reported on a
    // later turn of the event loop, so canCheckForUpdates is false until then.
    void start();

    // False before start() has taken effect, without a usable feed address, and while a check runs.
    bool canCheckForUpdates() const { return m_canCheck; }

    // The menu's and the about tab's action: runs a check and reports it through checkFinished.
    void checkForUpdates();

    // One check of the feed. Fails with busy while another check runs.
    QCoro::Task<UpdateCheckResult> check();

    QUrl feedUrl() const { return m_feedUrl; }
    // Whether the program was built with a release feed address a check can use; without one,
    // checks are never possible and the menu and the about tab say why.
    bool feedUsable() const;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const UpdateCheckResult& result);

private:
    void setCanCheck(bool canCheck);

    QNetworkAccessManager* m_network;
    QUrl m_feedUrl;
    QString m_currentVersion;
    bool m_started = false;
    bool m_checking = false;
    bool m_canCheck = false;
};
