#pragma once

#include <QColor>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>

// What the screenshot tools share: where the pictures go, and the dark palette they render with.
namespace Screenshots {

// Writes `pixmap` as OUTPUT_DIR/<name><suffix>.png and prints the path (or why it failed).
inline void save(const QPixmap& pixmap, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!pixmap.save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// The widget once its layout and animations have settled.
inline void save(QWidget& widget, const QString& folder, const QString& name)
{
    QTest::qWait(150);
    save(widget.grab(), folder, name);
}

// A dark theme as a desktop sets it: the 3D roles derived from the button and window colours.
inline QPalette darkPalette()
{
    QPalette p(QColor(0x3a, 0x3a, 0x3e), QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    return p;
}

}  // namespace Screenshots
