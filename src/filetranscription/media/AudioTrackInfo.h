#pragma once

#include <QString>

#include <cstdint>

// The first sound track of a media file, as the sound-track extractor describes it.
struct AudioTrackInfo {
    double duration = 0;      // seconds; finite and above zero
    double sampleRate = 0;    // Hz of the track as stored
    std::int64_t channelCount = 0;
    QString codecName;        // display name ("AAC", "HE-AAC", "Opus", …)
};
