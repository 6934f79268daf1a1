#pragma once

#include "platform/audio/PulseAudioOutput.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechService.h"

#include <memory>

// The speech service over a recording system synthesiser (words and ends reported by hand) and
// a neural engine without a model, so views can be shown speaking without sound.
struct RecordingSpeech {
    RecordingSpeechSynthesizer* synth = nullptr;
    std::unique_ptr<TextToSpeechService> service;

    RecordingSpeech()
    {
        auto system = std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto recording = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            recording->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}, SpeechVoice{"zle/ru", "Russian", "ru"}};
            synth = recording.get();
            return recording;
        });
        service = std::make_unique<TextToSpeechService>(std::move(system), std::make_unique<Qwen3TTSEngine>(),
                                                        std::make_unique<PulseAudioOutput>());
    }
};
