/*
 * Renders widgets to PNG files for a command-line tool, in one language and in both palettes.
 * setUp turns the arguments into an output folder and fixes language and style, then lightAndDark
 * calls the tool's render once per palette, with the suffix that belongs in the names given to
 * save. Language, style and palette are application-wide state.
 */
#include "support/Screenshots.h"

#include "platform/l10n/L10n.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace Screenshots {

// Call this before anything looks up its data or cache path: one already read would still point at
// the user's folders.
void useDataFolder(const QString& folder)
{
    qputenv("XDG_DATA_HOME", QDir(folder).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(folder).filePath(QStringLiteral("cache")).toUtf8());
}

std::optional<QString> setUp(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [LANGUAGE]\n", argv[0]);
        return std::nullopt;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    L10n::install(argc > 2 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale(QLocale::English));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return output;
}

void save(QWidget& widget, const QString& folder, const QString& name, int settleMs)
{
    // Runs the event loop instead of sleeping, so that pending layouts and animations advance
    // before the grab.
    QTest::qWait(settleMs);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    // The calls above set the colour for all groups, so the disabled greys have to come after
    // them.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    return p;
}

// A render that leaves the suffix out overwrites its light picture with the dark one; with it,
// "main" gives main.png and main-dark.png.
void lightAndDark(const std::function<void(const QString& suffix)>& render)
{
    const QPalette light = QApplication::palette();
    render(QString());
    QApplication::setPalette(darkPalette());
    render(QStringLiteral("-dark"));
    QApplication::setPalette(light);
}

}  // namespace Screenshots
