#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

// The open, save and folder panels of the file-transcription window. Each shows a window-modal
// file dialog and returns at once; the answer comes later on the main thread. The window takes
// them as a set of functions, so tests can answer without a dialog.
struct FilePanels {
    using UrlsDone = std::function<void(const QList<QUrl>&)>;
    using UrlDone = std::function<void(const std::optional<QUrl>&)>;

    // Several media files of the supported kinds; a cancelled panel never calls `done`.
    std::function<void(QWidget* parent, UrlsDone done)> chooseMediaFiles;
    // Where to save a text (plain text), or an audio file (M4A), suggesting a name; none: cancelled.
    std::function<void(QWidget* parent, const QString& suggestedName, UrlDone done)> chooseTextSaveURL;
    std::function<void(QWidget* parent, const QString& suggestedName, UrlDone done)> chooseAudioSaveURL;
    // An existing or newly made folder; none: cancelled.
    std::function<void(QWidget* parent, UrlDone done)> chooseFolder;

    // The desktop's file dialogs.
    static FilePanels standard();
};

// The local files of a drag whose extension, in lower case, is a supported media extension, in
// the order they were dragged. Folders, remote addresses and other files are left out.
QList<QUrl> droppedMediaUrls(const QMimeData* data);
// Whether a drag carries at least one local file (the drop target lights up for it).
bool carriesFiles(const QMimeData* data);
