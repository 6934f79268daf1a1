#pragma once

#include "base/L10n.h"
#include "support/ScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>

// The frame of the screenshot tools: `TOOL OUTPUT_DIR [LANGUAGE]`, a throw-away data folder (the
// user's settings and history are never touched), the Fusion style, and every picture rendered
// with the light palette and then again with the dark one ("-dark" appended to its name).
namespace Screenshots {

inline QString& outputDirectory()
{
    static QString directory;
    return directory;
}

inline QString& suffix()
{
    static QString value;
    return value;
}

// Writes the widget as it shows after layout and animations settle; prints the file's path.
inline void save(QWidget& widget, const QString& name)
{
    ScreenshotSupport::save(widget, outputDirectory(), name + suffix());
}

// Writes a picture composed by the tool (a window with its popup drawn over it, say).
inline void save(const QPixmap& pixmap, const QString& name)
{
    ScreenshotSupport::save(pixmap, outputDirectory(), name + suffix());
}

// Runs `render` once per palette; returns the tool's exit code.
inline int run(int argc, char** argv, const std::function<void()>& render)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("QWEN3_CACHE_DIR", home.filePath(QStringLiteral("models")).toUtf8());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [LANGUAGE]\n", argv[0]);
        return 2;
    }
    outputDirectory() = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputDirectory());
    const QLocale locale = argc > 2 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale(QLocale::English);
    QLocale::setDefault(locale);  // numbers and dates too, not only the catalogue's texts
    L10n::install(locale);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QPalette light = QApplication::palette();
    suffix().clear();
    render();
    QApplication::setPalette(ScreenshotSupport::darkPalette());
    suffix() = QStringLiteral("-dark");
    render();
    QApplication::setPalette(light);
    return 0;
}

}  // namespace Screenshots
