#pragma once

#include <QGuiApplication>
#include <QTest>

// Waits until the test display accepts connections. Without -noreset an X server resets itself
// whenever its last client disconnects and refuses connections meanwhile, so a test starting
// just as another one ends may find it closed for a moment.
bool waitForX11Display(int timeoutMs = 5000);

// QTEST_MAIN for tests on the shared test display. The application keeps a connection open for
// the whole run, so the server cannot reset under the test.
#define PARLANSCRIBE_X11_TEST_MAIN(TestObject)          \
    int main(int argc, char** argv)                     \
    {                                                   \
        waitForX11Display();                            \
        QGuiApplication app(argc, argv);                \
        app.setAttribute(Qt::AA_Use96Dpi, true);        \
        TestObject test;                                \
        QTEST_SET_MAIN_SOURCE_PATH                      \
        return QTest::qExec(&test, argc, argv);         \
    }
