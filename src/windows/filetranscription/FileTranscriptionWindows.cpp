/*
 * Binds the "fileTranscription" name to a callback that creates the window when it runs; the
 * callback holds references only, so registering builds no window.
 */
#include "windows/filetranscription/FileTranscriptionWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/filetranscription/FileTranscriptionView.h"

void registerFileTranscriptionWindows(WindowRegistry& registry, FileTranscriptionCoordinator& coordinator,
                                      AppState& appState, TextToSpeechService& speech)
{
    registry.registerWindow(QStringLiteral("fileTranscription"), [&coordinator, &appState, &speech] {
        return createFileTranscriptionWindow(coordinator, appState, speech);
    });
}
