/*
 * Checks the choice of paste keystroke from a window's two WM_CLASS names alone, with no window or
 * display involved. Each row gives an instance name, a class name and the expected key, and one
 * test function runs them all through pasteKeyFor. The rows fall into three groups, and the last
 * covers names the table does not know.
 */
#include "dictation/PasteKeyTable.h"

#include <QTest>

// Lets the enum be the type of a test column, stored by the rows and read back by QFETCH.
Q_DECLARE_METATYPE(PasteKey)

class PasteKeyTableTest : public QObject {
    Q_OBJECT
private slots:
    // WM_CLASS pairs as the applications set them (instance name, class name).
    void keystrokeForWindowClass_data()
    {
        QTest::addColumn<QString>("instanceName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<PasteKey>("key");
        // Terminals that paste only the PRIMARY selection, on Shift+Insert.
        QTest::newRow("xterm") << "xterm" << "XTerm" << PasteKey::ShiftInsert;
        QTest::newRow("uxterm") << "uxterm" << "UXTerm" << PasteKey::ShiftInsert;
        // The class name is no terminal's here, so the instance name alone has to be enough for a
        // match.
        QTest::newRow("xterm -class Other") << "xterm" << "Other" << PasteKey::ShiftInsert;
        QTest::newRow("rxvt-unicode") << "urxvt" << "URxvt" << PasteKey::ShiftInsert;
        // Terminals that paste the clipboard on Ctrl+Shift+V.
        QTest::newRow("GNOME Terminal") << "gnome-terminal-server" << "Gnome-terminal" << PasteKey::ControlShiftV;
        QTest::newRow("LXTerminal") << "lxterminal" << "Lxterminal" << PasteKey::ControlShiftV;
        QTest::newRow("Xfce Terminal") << "xfce4-terminal" << "Xfce4-terminal" << PasteKey::ControlShiftV;
        QTest::newRow("Konsole") << "konsole" << "konsole" << PasteKey::ControlShiftV;
        QTest::newRow("Terminator") << "terminator" << "Terminator" << PasteKey::ControlShiftV;
        QTest::newRow("Tilix") << "tilix" << "Tilix" << PasteKey::ControlShiftV;
        QTest::newRow("Alacritty") << "Alacritty" << "Alacritty" << PasteKey::ControlShiftV;
        QTest::newRow("kitty") << "kitty" << "kitty" << PasteKey::ControlShiftV;
        QTest::newRow("WezTerm") << "org.wezfurlong.wezterm" << "org.wezfurlong.wezterm" << PasteKey::ControlShiftV;
        // Same result as the LXTerminal row above: letter case plays no part in the match.
        QTest::newRow("case differs") << "LXTERMINAL" << "LXTERMINAL" << PasteKey::ControlShiftV;
        // Everything else pastes the clipboard on Ctrl+V.
        QTest::newRow("web browser") << "Navigator" << "firefox" << PasteKey::ControlV;
        QTest::newRow("text editor") << "gedit" << "Gedit" << PasteKey::ControlV;
        // Names are matched whole: a search for "xterm" or "kitty" inside them would wrongly give
        // a terminal's keystroke.
        QTest::newRow("name only contains a terminal's") << "xterm-notes" << "Kitty-notes" << PasteKey::ControlV;
        // Two empty names must match no entry and fall through to Ctrl+V.
        QTest::newRow("window without WM_CLASS") << "" << "" << PasteKey::ControlV;
    }
    void keystrokeForWindowClass()
    {
        QFETCH(QString, instanceName);
        QFETCH(QString, className);
        QFETCH(PasteKey, key);
        QCOMPARE(pasteKeyFor(WindowClass{instanceName, className}), key);
    }
};

QTEST_GUILESS_MAIN(PasteKeyTableTest)
#include "PasteKeyTableTest.moc"
