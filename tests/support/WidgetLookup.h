#pragma once

#include <QWidget>

// Finds a widget of a view under test by its object name; a missing one ends the test run with
// its name, instead of a null pointer failing somewhere later.
namespace WidgetLookup {

template <typename T = QWidget>
T* child(const QObject& root, const char* name)
{
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no widget named %s", name);
    return found;
}

}  // namespace WidgetLookup
