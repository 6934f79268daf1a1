#pragma once

#include "model/AppError.h"

#include <QString>

// Why the microphone capture of a dictation could not start, or why the sound server ended it.
struct AudioEngineError {
    enum class Kind {
        NoInputDevice,            // no such input on the sound server
        ConverterCreationFailed,  // no conversion to 16 kHz mono float
        StartFailed,              // the sound server refused the input; `detail` says why
        NotAnswering,             // the sound server did not open the input in time; `detail`: the seconds
        NoSoundServer,            // no connection to the sound server: it is not running, or it went away
    };
    Kind kind = Kind::NoInputDevice;
    QString detail;

    // The catalogue text, with `detail` put in for StartFailed and NotAnswering.
    QString errorDescription() const;
    // What the user is told of a dictation, or the microphone's check, that could not open the
    // input or lost it: it did not answer, there is no sound server to talk to, or no usable input.
    AppError appError() const;
};

// The catalogue key; StartFailed's and NotAnswering's end in "%@".
const char* localisationKey(AudioEngineError::Kind kind);
