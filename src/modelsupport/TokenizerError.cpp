#include "modelsupport/TokenizerError.h"

std::string TokenizerError::description() const
{
    switch (kind) {
    case Kind::invalidFormat: return "Invalid tokenizer format: " + payload;
    case Kind::unreadableFile: return "Cannot read tokenizer file: " + payload;
    case Kind::malformedJSON: return "Malformed JSON in tokenizer file: " + payload;
    }
    return payload;
}
