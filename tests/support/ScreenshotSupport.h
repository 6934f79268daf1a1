#pragma once

#include "support/CutTexts.h"

#include <QColor>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>

// What the screenshot tools share: a dark desktop palette, and saving a widget as it is drawn.
namespace ScreenshotSupport {

inline QPalette darkPalette()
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
    p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x86));
    return p;
}

// Writes `pixmap` to OUTPUT/NAME.png; prints the path, or why it could not.
inline void save(const QPixmap& pixmap, const QString& output, const QString& name)
{
    const QString path = QDir(output).filePath(name + QStringLiteral(".png"));
    if (!pixmap.save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// Says on standard error which texts of `widget` show cut (cutTexts), so that every picture
// rendered is checked, in every language.
inline void reportCutTexts(QWidget& widget, const QString& name)
{
    for (const QString& cut : cutTexts(widget)) std::fprintf(stderr, "CUT %s: %s\n", qPrintable(name), qPrintable(cut));
}

// Writes `widget` once layouts and animations have settled.
inline void save(QWidget& widget, const QString& output, const QString& name)
{
    QTest::qWait(150);
    reportCutTexts(widget, name);
    save(widget.grab(), output, name);
}

}  // namespace ScreenshotSupport
