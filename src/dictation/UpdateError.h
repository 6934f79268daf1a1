#pragma once

// Why an update check gave no answer. Each case has a catalogue text for the alert.
enum class UpdateError {
    noFeed,         // the program was built without a release feed address
    busy,           // a check is already running
    network,        // the feed could not be fetched
    malformedFeed,  // the feed was fetched but does not describe a release
};

const char* localisationKey(UpdateError error);
