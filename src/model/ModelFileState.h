#pragma once

// What the data folder holds under the recognition model's name, as far as is known without
// hashing it: what loading the model will do with it. Not stored in any file.
enum class ModelFileState {
    Missing,    // no file (or the folder did not answer): the model is downloaded
    Verified,   // the catalogue's size, and its recorded check still holds: loaded as it is
    Unchecked,  // the catalogue's size, not checked as it is now: checked, downloaded again if damaged
    Damaged,    // another size, or its recorded check failed: replaced by a checked download
};
