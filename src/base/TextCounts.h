#pragma once

#include <QString>

// A text's length as the user reads it: shown beside a text, and bounding the neural voice's chunks.

// Runs between blanks (U+0020): a line break or a tab inside a run keeps it one word, so a text
// counts the same wherever it is shown.
qsizetype wordCount(const QString& text);

// User-perceived characters (grapheme clusters): "é" written as e plus an accent, or a thumb with
// its skin tone, is one.
qsizetype characterCount(const QString& text);
