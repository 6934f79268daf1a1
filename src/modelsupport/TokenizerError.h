#pragma once

#include <string>

// Why the tokenizer's files could not be loaded. The description is a fixed English text followed
// by the payload.
struct TokenizerError {
    enum class Kind {
        InvalidFormat,   // payload: what is wrong ("Expected {token: id} dictionary")
        UnreadableFile,  // payload: file name and reason (missing, unreadable, not UTF-8)
        MalformedJSON,   // payload: file name
    };
    Kind kind = Kind::InvalidFormat;
    std::string payload;

    std::string errorDescription() const;
};
