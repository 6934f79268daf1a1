#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The open and save panels of the tool windows. They do not block: the answer (none when the
// user cancelled) comes later, through `done`. Views take them as replaceable functions, so tests
// can answer in their place.
namespace FileDialogs {

using Answer = std::function<void(std::optional<QString>)>;
// Asks where to save, suggesting a file name; `filter` and `suffix` name the one allowed type
// ("JSON (*.json)", "json").
using SaveChooser = std::function<void(QWidget* parent, const QString& suggestedName, const QString& filter,
                                       const QString& suffix, Answer done)>;
// Asks for one existing file of the type `filter` names.
using OpenChooser = std::function<void(QWidget* parent, const QString& filter, Answer done)>;

void chooseSaveLocation(QWidget* parent, const QString& suggestedName, const QString& filter, const QString& suffix,
                        Answer done);
void chooseFileToOpen(QWidget* parent, const QString& filter, Answer done);

}  // namespace FileDialogs
