/*
 * Drives a browser through files and window titles. start() writes the page and the profile into
 * m_directory, launches the browser, and polls xdotool until a visible window's title begins with
 * the marker and READY; it then keeps that window's id in m_window and focuses it. text() asks for
 * the title of that id and decodes what the page's script put there, so it stays empty until
 * start() has found the window. The random marker keeps windows of other runs from matching.
 */
#include "BrowserProcess.h"
#include "TargetWindowProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <csignal>
#include <unistd.h>

namespace {

// The title says the page is loaded, then carries the area's text: "<marker> V:<encoded>:V".
QByteArray page(const QString& marker)
{
    // encodeURIComponent turns a colon into %3A, so the text cannot contain the closing ":V"
    // itself: typing "a:b" gives "V:a%3Ab:V".
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>%1 loading</title></head>
<body><textarea id="field" autofocus style="width:600px;height:200px"></textarea>
<script>
const field = document.getElementById('field');
field.addEventListener('input', () => { document.title = '%1 V:' + encodeURIComponent(field.value) + ':V'; });
window.addEventListener('load', () => { field.focus(); document.title = '%1 READY'; });
</script></body></html>
)").arg(marker).toUtf8();
}

// What a first start would otherwise show over the page, or fetch from a network that is not there.
constexpr const char* kFirefoxPreferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
)";

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

}  // namespace

BrowserProcess::BrowserProcess(Kind kind)
    : m_kind(kind), m_marker(QStringLiteral("ps%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that the renderers and content processes end with it.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

BrowserProcess::~BrowserProcess()
{
    // Without a running process processId() is 0, and kill() with 0 would signal the test's own
    // process group. Otherwise the negated id addresses the group the child modifier made, whose
    // id equals the browser's.
    if (m_process.state() == QProcess::NotRunning) return;
    ::kill(-pid_t(m_process.processId()), SIGKILL);
    // Waits for the browser's end before m_directory, destroyed after this body, removes the
    // profile it was using.
    m_process.waitForFinished(10000);
}

bool BrowserProcess::start()
{
    if (!m_directory.isValid()) return false;
    const QDir dir(m_directory.path());
    const QString pagePath = dir.filePath(QStringLiteral("page.html"));
    const QString profile = dir.filePath(QStringLiteral("profile"));
    if (!writeFile(pagePath, page(m_marker)) || !dir.mkpath(QStringLiteral("profile"))) return false;
    m_process.setStandardOutputFile(dir.filePath(QStringLiteral("output.log")));
    const QString url = QUrl::fromLocalFile(pagePath).toString();
    if (m_kind == Kind::Chromium) {
        // As root it runs only without its sandbox; the rest keeps it off the network it cannot reach.
        m_process.start(QStringLiteral("chromium"),
                        {"--no-sandbox", "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
                         "--disable-gpu", "--password-store=basic", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-default-apps", url});
    } else {
        // Firefox reads user.js when it starts, so the file has to be in the profile first.
        if (!writeFile(QDir(profile).filePath(QStringLiteral("user.js")), kFirefoxPreferences)) return false;
        m_process.start(QStringLiteral("firefox-esr"), {"--new-instance", "--profile", profile, url});
    }
    if (!m_process.waitForStarted(30000)) return false;

    // Matches the title the load handler sets, not the "loading" one before it. Typing later
    // replaces READY, which is why the id is kept rather than searched for again.
    const QStringList search{"search", "--onlyvisible", "--name", QStringLiteral("^%1 READY").arg(m_marker)};
    QDeadlineTimer deadline(240000);
    while (m_window.isEmpty()) {
        // A browser that exits ends the wait early instead of using up the 240 seconds.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) return false;
        QTest::qWait(250);
        m_window = QString::fromLatin1(runTool(QStringLiteral("xdotool"), search).output).split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    // No window manager on the test display: focus the window as one would.
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window}).exitCode == 0;
}

QString BrowserProcess::text() const
{
    if (m_window.isEmpty()) return {};
    const QString name = QString::fromUtf8(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), m_window}).output);
    // Before the first input the title still reads READY, so nothing matches and the result is
    // empty. "V:%C3%B6%20x:V" captures "%C3%B6%20x", which decodes to "ö x".
    static const QRegularExpression echoed(QStringLiteral(" V:([^:]*):V"));
    const QRegularExpressionMatch match = echoed.match(name);
    return match.hasMatch() ? QUrl::fromPercentEncoding(match.captured(1).toLatin1()) : QString();
}

QString BrowserProcess::output() const
{
    QFile file(QDir(m_directory.path()).filePath(QStringLiteral("output.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll().right(3000));
}
