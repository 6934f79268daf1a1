#pragma once

#include <QString>

// Why the microphone capture of a dictation could not start.
struct AudioEngineError {
    enum class Kind {
        NoInputDevice,            // no input device, or one without a usable format
        ConverterCreationFailed,  // no conversion to 16 kHz mono float
        StartFailed,              // the audio system refused to start; `detail` says why
    };
    Kind kind = Kind::NoInputDevice;
    QString detail;

    // The catalogue text, with `detail` put in for StartFailed.
    QString errorDescription() const;
};

// The catalogue key; StartFailed's ends in "%@".
const char* localisationKey(AudioEngineError::Kind kind);
