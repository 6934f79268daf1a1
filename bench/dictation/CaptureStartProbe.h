#pragma once

#include "platform/audio/AudioCapture.h"

#include <QtGlobal>

#include <optional>

class LiveMicFeeder;

// Starts the platform capture on the default input on its own, without the coordinator, and
// notes how long start() took and when the first buffer came out of it (µs from the call).
// Shows what the buffer size and the device's rate cost before the first audio arrives.
struct CaptureStart {
    qint64 startCall = 0;
    qint64 firstBuffer = 0;
};

// None when the capture cannot start or delivers nothing within two seconds.
std::optional<CaptureStart> probeCaptureStart(LiveMicFeeder& mic, std::optional<AudioCapture::Format> format, int framesPerBuffer);
