#pragma once

#include <QWidget>

class QPushButton;
class UpdateManager;

// The about tab: icon, name, version and build, copyright, the update check, a feedback link and
// the credits. Its only live state is whether an update check is possible. Main thread only.
class AboutTab final : public QWidget {
    Q_OBJECT
public:
    AboutTab(UpdateManager& updateManager, QWidget* parent = nullptr);

    // The program's version, "1.0" when the build gave none.
    static QString appVersion(const QString& version);
    // The build number, "1" when the build gave none.
    static QString buildNumber(const QString& build);
    // mailto: address of the feedback link, subject included and percent-encoded.
    static QString reportAddress(const QString& supportAddress);

private:
    UpdateManager& m_updateManager;
    QPushButton* m_checkForUpdates = nullptr;
};
