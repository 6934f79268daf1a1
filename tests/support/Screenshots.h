#pragma once

#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the screenshot programs share: a throw-away data folder, the output folder and language
// from the command line (OUTPUT_DIR [LANGUAGE]), the Fusion style, and one pass in the light
// palette and one in the dark.
namespace Screenshots {

// Points XDG_DATA_HOME and XDG_CACHE_HOME below `folder`, so the user's files are never touched.
void useDataFolder(const QString& folder);
// Reads OUTPUT_DIR [LANGUAGE], creates the folder, installs the language's catalogue (English by
// default) and the Fusion style; the output folder, or none after printing the usage.
std::optional<QString> setUp(int argc, char** argv);
// Grabs the widget once it has had `settleMs` to lay out and animate, and saves it as
// <folder>/<name>.png, printing the path.
void save(QWidget& widget, const QString& folder, const QString& name, int settleMs);
// A dark palette of the kind desktop themes use.
QPalette darkPalette();
// Runs `render` in the application's palette with the suffix "", then in the dark palette with
// "-dark", and restores the palette.
void lightAndDark(const std::function<void(const QString& suffix)>& render);

}  // namespace Screenshots
