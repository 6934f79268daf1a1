#pragma once

#include <QByteArray>

#include <functional>

// How much of a prompt the recogniser keeps, counted in its own tokens. whisper.cpp conditions on
// the last tokens of a prompt that is too long and drops the rest, after tokenising all of it:
// a prompt is therefore built to fit, never cut by the recogniser.
struct PromptBudget {
    // The most tokens kept.
    int tokens = 0;
    // The most UTF-8 bytes one token stands for: a text longer than tokens × this can't fit.
    int longestTokenBytes = 1;
    // The number of tokens `utf8` is told in. Its cost follows the text's length.
    std::function<int(const QByteArray& utf8)> count;
};
