#include "modelsupport/AudioLoadError.h"

std::string AudioLoadError::description() const
{
    switch (kind) {
    case Kind::unsupportedFormat: return "Unsupported audio format: " + payload;
    case Kind::bufferCreationFailed: return "Failed to create audio buffer";
    case Kind::noFloatData: return "No float channel data available";
    case Kind::invalidWAVFile: return "Invalid WAV file format";
    case Kind::unreadableFile: return "Cannot read audio file: " + payload;
    }
    return payload;
}
