/*
 * Maps each update failure to its catalogue key; a value outside the enumerators falls back to the
 * network key.
 */
#include "dictation/UpdateError.h"

const char* localisationKey(UpdateError error)
{
    switch (error) {
    case UpdateError::noFeed: return "update.error.noFeed";
    case UpdateError::busy: return "update.error.busy";
    case UpdateError::network: return "update.error.network";
    case UpdateError::malformedFeed: return "update.error.malformedFeed";
    }
    return "update.error.network";
}
