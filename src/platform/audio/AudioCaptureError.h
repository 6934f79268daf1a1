#pragma once

#include <QString>

// Why the microphone capture could not start, or why the sound server ended it.
struct AudioCaptureError {
    enum class Kind {
        NoInputDevice,     // no such input on the server (none at all, the one asked for is gone, or
                           // a speaker's monitor)
        ConverterFailed,   // the converter to 16 kHz mono float could not be made
        StartFailed,       // the server refused the input (access denied…), or the capture was stopped first
        NotAnswering,      // the server did not open the input in time
        NoSoundServer,     // no connection to the sound server: it is not running, or it went away
    };
    Kind kind = Kind::NoInputDevice;
    QString detail;  // short text for logs (the server's reason where it gave one)
};
