/*
 * Joins a fixed English prefix for the error's kind to its payload; a value outside the
 * enumerators gives the payload alone.
 */
#include "modelsupport/TokenizerError.h"

std::string TokenizerError::errorDescription() const
{
    switch (kind) {
    case Kind::InvalidFormat: return "Invalid tokenizer format: " + payload;
    case Kind::UnreadableFile: return "Cannot read tokenizer file: " + payload;
    case Kind::MalformedJSON: return "Malformed JSON in tokenizer file: " + payload;
    }
    return payload;
}
