#pragma once

#include <QString>

// Why the sound track of a video file could not be described or decoded.
struct VideoAudioError {
    enum class Kind {
        UnsupportedCodec,  // detail: the codec's display name ("E-AC3 (Dolby Digital Plus)")
        ExtractionFailed,  // detail: what went wrong (English)
        NoAudioTrack,
        Cancelled,
        TooLong,                // detail: the longest sound a file may hold ("4:39:37")
        UnsupportedSampleRate,  // detail: the rate the track claims, in Hz
        OutOfMemory,            // the file asks for more memory than a read may take
    };
    Kind kind = Kind::ExtractionFailed;
    QString detail;

    QString errorDescription() const;
};
