#pragma once

#include <QString>

// Why the sound track of a video file could not be described or decoded.
struct VideoAudioError {
    enum class Kind {
        UnsupportedCodec,  // detail: the codec's display name ("E-AC3 (Dolby Digital Plus)")
        ExtractionFailed,  // detail: what went wrong (English)
        NoAudioTrack,
        Cancelled,
    };
    Kind kind = Kind::ExtractionFailed;
    QString detail;

    QString errorDescription() const;
};
