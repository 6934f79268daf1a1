/*
 * Lays out the about page from top to bottom, all of it in the constructor; the three static
 * helpers turn raw build values into text and take no part afterwards. A click on the update
 * button goes straight to the update manager, and the manager's signal switches that same button
 * on and off, so the page keeps no copy of that state. The manager is held by reference and must
 * outlive the page. The feedback link is opened by the label itself, without a handler here.
 */
#include "windows/settings/AboutTab.h"

#include "windows/common/AppIcons.h"
#include "dictation/UpdateManager.h"
#include "base/L10n.h"
#include "windows/settings/SettingsStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifndef PARLANSCRIBE_BUILD_NUMBER
// With no number from the build this becomes an empty string, which buildNumber() turns into "1",
// so the version line never shows empty brackets.
#define PARLANSCRIBE_BUILD_NUMBER ""
#endif

using SettingsStyle::ToneLabel;

namespace {
// Set when building; a build without one shows no report link rather than an address nobody reads.
constexpr const char* kSupportAddress = PARLANSCRIBE_SUPPORT_ADDRESS;
}  // namespace

AboutTab::AboutTab(UpdateManager& updateManager, QWidget* parent) : QWidget(parent), m_updateManager(updateManager)
{
    setObjectName(QStringLiteral("aboutTab"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setAlignment(Qt::AlignHCenter);
    // The first of three equal stretches: above the icon, between the update check and the
    // feedback link, and under the credits. They share the spare height, which keeps the groups
    // apart at any window height.
    column->addStretch(1);

    const QIcon icon = AppIcons::icon(QStringLiteral("AppIcon"));
    // Without an icon no label is made at all, so the fixed 128-point square leaves no gap above
    // the name.
    if (!icon.isNull()) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("aboutIcon"));
        // The pixmap is asked for at the screen's pixel ratio: at ratio 2 up to 256 pixels are
        // drawn into 128 points, which keeps the icon sharp.
        image->setPixmap(icon.pixmap(QSize(128, 128), devicePixelRatioF()));
        image->setFixedSize(128, 128);
        column->addWidget(image, 0, Qt::AlignHCenter);
    }

    // Together, so the 20-point spacing sits between the block and its neighbours.
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(6);
    auto* name = new QLabel(L10n::text("Parlanscribe"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont title = name->font();
    // Scaled from the label's own font rather than set outright, so a larger desktop font enlarges
    // the name too: 10 points become 18.
    title.setPointSizeF(title.pointSizeF() * 1.8);
    title.setWeight(QFont::DemiBold);
    name->setFont(title);
    titleBlock->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new ToneLabel(L10n::format(QT_TRID_NOOP("about.version %@ (%@)"), appVersion(QCoreApplication::applicationVersion()),
                                               buildNumber(QStringLiteral(PARLANSCRIBE_BUILD_NUMBER))),
                                  ToneLabel::Tone::Secondary, 1.0, this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    // ToneLabel turns wrapping on for itself; these short lines switch it off so that they keep to
    // one line when centred at their preferred width.
    version->setWordWrap(false);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleBlock->addWidget(version, 0, Qt::AlignHCenter);
    auto* copyright = new ToneLabel(L10n::text("© 2026 Parlanscribe"), ToneLabel::Tone::Tertiary, 0.9, this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    copyright->setAlignment(Qt::AlignHCenter);
    copyright->setWordWrap(false);
    titleBlock->addWidget(copyright, 0, Qt::AlignHCenter);
    column->addLayout(titleBlock);

    m_checkForUpdates = new QPushButton(L10n::text(QT_TRID_NOOP("about.checkForUpdates")), this);
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    connect(m_checkForUpdates, &QPushButton::clicked, &m_updateManager, &UpdateManager::checkForUpdates);
    connect(&m_updateManager, &UpdateManager::canCheckForUpdatesChanged, m_checkForUpdates, &QPushButton::setEnabled);
    // The signal reports changes only, so the state at this moment has to be read once by hand.
    m_checkForUpdates->setEnabled(m_updateManager.canCheckForUpdates());
    column->addWidget(m_checkForUpdates, 0, Qt::AlignHCenter);
    // Asked once while the page is built: the note neither appears nor goes away later. The button
    // above keeps following canCheckForUpdates() on its own.
    if (!m_updateManager.feedUsable()) {
        auto* unavailable = new ToneLabel(L10n::text(QT_TRID_NOOP("update.error.noFeed")), ToneLabel::Tone::Secondary, 0.9, this);
        unavailable->setObjectName(QStringLiteral("updatesUnavailable"));
        unavailable->setAlignment(Qt::AlignHCenter);
        // The whole width, its text centred in it: a wrapped label aligned in the column would
        // keep its preferred width but get the height of a full-width line, and lose its last line.
        column->addWidget(unavailable);
    }
    column->addStretch(1);

    auto* report = new QLabel(this);
    report->setObjectName(QStringLiteral("aboutReportIssue"));
    report->setTextFormat(Qt::RichText);
    // Both values go into one arg() call, which fills the markers in a single pass. Chained calls
    // would take the "%20" of the encoded subject for a place marker. Escaping for HTML keeps a
    // quote or an ampersand in either value from ending the attribute or starting an entity.
    report->setText(QStringLiteral("<a href=\"%1\">✉ %2</a>")
                        .arg(reportAddress(QLatin1String(kSupportAddress)).toHtmlEscaped(),
                             L10n::text(QT_TRID_NOOP("about.reportIssue")).toHtmlEscaped()));
    report->setOpenExternalLinks(true);
    report->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // An empty address begins with its terminating zero, so the label is built but stays hidden.
    report->setVisible(*kSupportAddress != '\0');
    column->addWidget(report, 0, Qt::AlignHCenter);

    auto* credits = new QVBoxLayout;
    credits->setSpacing(4);
    credits->setContentsMargins(0, 8, 0, 0);
    auto* poweredBy = new ToneLabel(L10n::text(QT_TRID_NOOP("about.poweredBy")), ToneLabel::Tone::Secondary, 0.9, this);
    poweredBy->setObjectName(QStringLiteral("aboutPoweredBy"));
    poweredBy->setAlignment(Qt::AlignHCenter);
    poweredBy->setWordWrap(false);
    credits->addWidget(poweredBy, 0, Qt::AlignHCenter);
    // What the program is really built on; it has no voice-activity model of its own.
    auto* libraries = new ToneLabel(L10n::text("whisper.cpp • llama.cpp • espeak-ng"), ToneLabel::Tone::Tertiary, 0.9, this);
    libraries->setObjectName(QStringLiteral("aboutLibraries"));
    libraries->setAlignment(Qt::AlignHCenter);
    libraries->setWordWrap(false);
    credits->addWidget(libraries, 0, Qt::AlignHCenter);
    column->addLayout(credits);
    column->addStretch(1);
}

QString AboutTab::appVersion(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString AboutTab::buildNumber(const QString& build)
{
    return build.isEmpty() ? QStringLiteral("1") : build;
}

QString AboutTab::reportAddress(const QString& supportAddress)
{
    // The address becomes the path of the mailto URL and the subject its query. FullyEncoded at
    // the end turns the space of the subject into "%20", giving "subject=Parlanscribe%20feedback".
    QUrl address(QStringLiteral("mailto:") + supportAddress);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Parlanscribe feedback"));
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}
