// The about tab: the version line's fallbacks, the feedback address, the update button following
// whether the update manager can check, and every text whole in each language.
#include "dictation/UpdateManager.h"
#include "base/L10n.h"
#include "windows/settings/AboutTab.h"
#include "support/CutTexts.h"
#include "support/DesktopLanguage.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

class AboutTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void versionLineFallsBack_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << "0.3.1" << "42" << "Version 0.3.1 (42)";
        QTest::newRow("none") << "" << "" << "Version 1.0 (1)";
    }
    void versionLineFallsBack()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        QCOMPARE(L10n::format("about.version %@ (%@)", AboutTab::appVersion(version), AboutTab::buildNumber(build)), line);
    }

    void showsTheBuildsVersionAndIcon()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        UpdateManager updates(QUrl(), QStringLiteral("0.1.0"));
        AboutTab tab(updates);
        QVERIFY(tab.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text().startsWith(QStringLiteral("Version 0.1.0 (")));
        QVERIFY(tab.findChild<QLabel*>(QStringLiteral("aboutIcon")));
        const QString mailto = AboutTab::reportAddress(QStringLiteral("help@example.org"));
        const QUrl address(mailto);
        QCOMPARE(address.scheme(), QStringLiteral("mailto"));
        QCOMPARE(address.path(), QStringLiteral("help@example.org"));
        QCOMPARE(QUrlQuery(address).queryItemValue(QStringLiteral("subject")), QStringLiteral("Parlanscribe feedback"));
        QVERIFY(mailto.contains(QStringLiteral("subject=Parlanscribe%20feedback")));
        // This build names no support address: no link to an address nobody reads.
        QVERIFY(tab.findChild<QLabel*>(QStringLiteral("aboutReportIssue"))->isHidden());
    }

    void updateButtonFollowsTheManager_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no feed") << "" << false;
        QTest::newRow("feed") << "http://127.0.0.1:9/feed.json" << true;
    }
    // Without a feed the tab says why the button stays off.
    void updateButtonFollowsTheManager()
    {
        QFETCH(QString, feed);
        QFETCH(bool, enabled);
        UpdateManager updates(QUrl(feed), QStringLiteral("0.1.0"));
        AboutTab tab(updates);
        auto* reason = tab.findChild<QLabel*>(QStringLiteral("updatesUnavailable"));
        QCOMPARE(reason != nullptr, !enabled);
        if (reason) QCOMPARE(reason->text(), L10n::text("update.error.noFeed"));
        auto* button = tab.findChild<QPushButton*>(QStringLiteral("checkForUpdates"));
        QVERIFY(!button->isEnabled());  // nothing is known before the manager starts
        updates.start();
        QTRY_COMPARE(button->isEnabled(), enabled);
        if (!enabled) return;
        // A click starts a check; the button is off while it runs and back on after it.
        QSignalSpy finished(&updates, &UpdateManager::checkFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QTRY_VERIFY(button->isEnabled());
    }

    // At the size the settings window gives it, with the longest text it shows (why updates cannot
    // be checked), no text is cut in any language: a wrapped line kept to its preferred width lost
    // its last line in Russian.
    void textsShowWholeInEachLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
        QTest::newRow("es") << "es";
    }
    void textsShowWholeInEachLanguage()
    {
        QFETCH(QString, language);
        const DesktopLanguage desktop(language);
        UpdateManager updates(QUrl(), QStringLiteral("0.1.0"));
        AboutTab tab(updates);
        tab.resize(540, 480);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(tab.findChild<QLabel*>(QStringLiteral("updatesUnavailable"))->isVisible());
        const QStringList cut = cutTexts(tab);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(AboutTabTest)
#include "AboutTabTest.moc"
