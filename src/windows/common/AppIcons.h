#pragma once

#include <QIcon>
#include <QString>

// The image assets compiled into the program: "AppIcon", "MenuBarIcon", "MenuBarIconActive",
// "MenuBarIconError". Looked up by name; an unknown name gives a null icon.
namespace AppIcons {

QIcon icon(const QString& name);

}  // namespace AppIcons
