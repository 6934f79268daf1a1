#include "windows/WindowRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

// The registry builds a scene's window on its first open, brings the same one back afterwards,
// and builds it anew once the user closed a window that deletes itself.
class WindowRegistryTest : public QObject {
    Q_OBJECT
private slots:
    void opensEachSceneOnceUntilItIsGone()
    {
        WindowRegistry registry;
        int built = 0;
        registry.registerWindow(QStringLiteral("history"), [&built] {
            ++built;
            auto* window = new QWidget;
            window->setAttribute(Qt::WA_DeleteOnClose);
            return window;
        });
        QVERIFY(registry.hasWindow(QStringLiteral("history")));
        QVERIFY(!registry.window(QStringLiteral("history")));

        QPointer<QWidget> first = registry.openAndBringToFront(QStringLiteral("history"));
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->objectName(), QStringLiteral("history"));
        QCOMPARE(registry.openAndBringToFront(QStringLiteral("history")), first.data());
        QCOMPARE(registry.window(QStringLiteral("history")), first.data());
        QCOMPARE(built, 1);

        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!registry.window(QStringLiteral("history")));
        QWidget* second = registry.openAndBringToFront(QStringLiteral("history"));
        QVERIFY(second);
        QCOMPARE(built, 2);
    }

    void unknownSceneOpensNothing()
    {
        WindowRegistry registry;
        QVERIFY(!registry.hasWindow(QStringLiteral("settings")));
        QVERIFY(!registry.openAndBringToFront(QStringLiteral("settings")));
    }

    // The windows still open go with the registry, before the services they use.
    void goingAwayDeletesTheOpenWindows()
    {
        QPointer<QWidget> window;
        {
            WindowRegistry registry;
            registry.registerWindow(QStringLiteral("dictionary"), [] { return new QWidget; });
            window = registry.openAndBringToFront(QStringLiteral("dictionary"));
            QVERIFY(window);
        }
        QVERIFY(!window);
    }
};

QTEST_MAIN(WindowRegistryTest)
#include "WindowRegistryTest.moc"
