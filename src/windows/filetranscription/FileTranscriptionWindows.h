#pragma once

class AppState;
class FileTranscriptionCoordinator;
class TextToSpeechService;
class WindowRegistry;

// Registers the file-transcription window: "fileTranscription". Every reference must outlive the
// registry.
void registerFileTranscriptionWindows(WindowRegistry& registry, FileTranscriptionCoordinator& coordinator,
                                      AppState& appState, TextToSpeechService& speech);
