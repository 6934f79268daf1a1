#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFileDialog;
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

// The panels themselves, titled with what they are for: left alone, Qt titles them by mode
// ("Save As", "Open").
void chooseSaveLocation(QWidget* parent, const QString& title, const QString& suggestedName, const QString& filter,
                        const QString& suffix, Answer done);
void chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter, Answer done);

// The choosers a view uses by default: the panels above, titled with the catalogue text of
// `titleKey` in the interface language of the moment they open.
SaveChooser saveChooser(const char* titleKey);
OpenChooser openChooser(const char* titleKey);

// Where a panel starts: the folder of the last file (or the last folder) chosen in any panel of
// the program during this run, else the user's documents folder, else the home folder. Left
// alone, Qt starts in the process's working folder, which means nothing to the user.
QString startFolder();

// Opens `dialog` window-modal, deletes it once it is closed and calls `done` once: with the
// chosen addresses when it is accepted, with none when it is closed otherwise. Qt's own widget
// dialog reports only local files and a platform-theme dialog reports addresses first; both are
// heard. A local choice becomes the next panel's start folder.
void open(QFileDialog* dialog, std::function<void(const QList<QUrl>&)> done);

}  // namespace FileDialogs
