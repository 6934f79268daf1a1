#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

// Finding the views' widgets by object name, and dropping files on them as the file manager does.

template <typename T = QWidget>
T* child(const QWidget& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no widget named %s", name);
    return found;
}

// Whether the named widget exists and would be seen once `root` is.
inline bool shown(const QWidget& root, const char* name)
{
    const QWidget* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&root);
}

// A file drag entering `target`, then its drop.
inline void dropUrls(QWidget& target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
}
