#pragma once

#include <string>

// Why the tokenizer's files could not be loaded. The description is a fixed English text followed
// by the payload.
struct TokenizerError {
    enum class Kind {
        invalidFormat,   // payload: what is wrong ("Expected {token: id} dictionary")
        unreadableFile,  // payload: file name and reason (missing, unreadable, not UTF-8)
        malformedJSON,   // payload: file name
    };
    Kind kind = Kind::invalidFormat;
    std::string payload;

    std::string description() const;
};
