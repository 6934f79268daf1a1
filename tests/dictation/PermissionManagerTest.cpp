/*
 * Checks how the permission answers follow from the desktop session, by making a session under a
 * changed environment and asking a manager built on it. The accessibility rows vary DISPLAY and
 * WAYLAND_DISPLAY, and the problem found decides the answer, the log lines and the explanation
 * together. The environment has to be set before the session is made and is put back when the case
 * ends. The microphone test runs under the unchanged environment and needs an input device that
 * can be opened.
 */
#include "dictation/PermissionManager.h"
#include "base/L10n.h"
#include "base/Log.h"

#include <QCoroTask>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(PermissionManager::AccessibilityProblem)

namespace {

// Sets or unsets an environment variable for its lifetime; restores it even when a check fails.
class ScopedEnv final {
public:
    // The old state is read in the initialisers, before the body changes the variable. No value
    // means unset, which is not the same as set to an empty string.
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one; this flag
        // tells them apart, so an unset one is not restored as empty.
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

}  // namespace

class PermissionManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        // The rows that expect a display reuse this value, so without it they would fail for the
        // wrong reason.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test X display");
    }

    void accessibilityNeedsAnX11DisplayWithXTest_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("display");
        QTest::addColumn<std::optional<QByteArray>>("wayland");
        QTest::addColumn<PermissionManager::AccessibilityProblem>("problem");
        const QByteArray display = qgetenv("DISPLAY");
        using Problem = PermissionManager::AccessibilityProblem;
        QTest::newRow("x11Session") << std::optional(display) << std::optional<QByteArray>() << Problem::None;
        // XWayland answers, but grabs and synthetic keys would reach X11 windows only.
        QTest::newRow("waylandSession") << std::optional(display) << std::optional(QByteArray("wayland-0")) << Problem::WaylandSession;
        // A well-formed display name that no server is expected to answer: it must end in the same
        // problem as having no DISPLAY at all.
        QTest::newRow("noDisplayServer") << std::optional(QByteArray(":4917")) << std::optional<QByteArray>() << Problem::NoDisplay;
        QTest::newRow("noDisplaySet") << std::optional<QByteArray>() << std::optional<QByteArray>() << Problem::NoDisplay;
    }

    void accessibilityNeedsAnX11DisplayWithXTest()
    {
        QFETCH(std::optional<QByteArray>, display);
        QFETCH(std::optional<QByteArray>, wayland);
        QFETCH(PermissionManager::AccessibilityProblem, problem);
        // Declared before the session and the manager, so these are destroyed last and both
        // objects live entirely under the changed environment.
        ScopedEnv displayEnv("DISPLAY", display);
        ScopedEnv waylandEnv("WAYLAND_DISPLAY", wayland);
        const bool trusted = problem == PermissionManager::AccessibilityProblem::None;

        // The session is decided where it is made: here, under this case's environment.
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        PermissionManager permissions(*session);
        Log::Capture log;
        QCOMPARE(permissions.accessibilityProblem(), problem);
        QCOMPARE(permissions.checkAccessibility(true), trusted);
        QVERIFY(log.contains(QStringLiteral("Accessibility check (prompt=true): trusted=%1").arg(trusted ? "true" : "false")));
        permissions.checkAutomationPermission();
        // Exactly one of these two lines must be logged, so each is checked for presence in one
        // case and absence in the other.
        QCOMPARE(log.contains(QStringLiteral("Automation permission granted")), trusted);
        QCOMPARE(log.contains(QStringLiteral("Automation permission not granted: ")), !trusted);

        // An untrusted session has an explanation to show; there is no settings page to open.
        const char* key = localisationKey(problem);
        // Without a problem the key is empty, so there is no text to look up; the lookup below
        // runs only for the other cases.
        QCOMPARE(QByteArray(key).isEmpty(), trusted);
        if (!trusted) QVERIFY(L10n::text(key) != QLatin1String(key));
        QVERIFY(!permissions.openAccessibilitySettings());
    }

    void microphoneIsGrantedWhenTheInputOpens()
    {
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        PermissionManager permissions(*session);
        Log::Capture log;
        // Runs an event loop until the coroutine finishes, then takes its answer.
        QVERIFY(QCoro::waitFor(permissions.requestMicrophoneAccess()));
        QVERIFY(log.contains(QStringLiteral("Microphone: an input device opens")));
    }
};

QTEST_GUILESS_MAIN(PermissionManagerTest)
#include "PermissionManagerTest.moc"
