#pragma once

#include <QString>

// Why the microphone capture could not start.
struct AudioCaptureError {
    enum class Kind {
        NoInputDevice,     // no input device, or one that reports no usable format
        ConverterFailed,   // the converter to 16 kHz mono float could not be made
        StartFailed,       // the audio system refused to open the device, or the capture was stopped first
        NotAnswering,      // the audio system did not open the device in time
        NoSoundServer,     // Qt has no connection to the sound server: it is not running, or it went away
    };
    Kind kind = Kind::NoInputDevice;
    QString detail;  // short English text for logs
};
