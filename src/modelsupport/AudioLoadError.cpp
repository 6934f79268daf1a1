/*
 * Turns an AudioLoadError into readable text; the payload appears for unsupported formats and
 * unreadable files, while the other kinds have a fixed sentence.
 */
#include "modelsupport/AudioLoadError.h"

std::string AudioLoadError::errorDescription() const
{
    switch (kind) {
    case Kind::UnsupportedFormat: return "Unsupported audio format: " + payload;
    case Kind::BufferCreationFailed: return "Failed to create audio buffer";
    case Kind::NoFloatData: return "No float channel data available";
    case Kind::InvalidWAVFile: return "Invalid WAV file format";
    case Kind::UnreadableFile: return "Cannot read audio file: " + payload;
    }
    return payload;
}
