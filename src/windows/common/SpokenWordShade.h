#pragma once

#include <QColor>

class QString;
class QTextDocument;

// The shade of the word being read aloud, wherever a text is shown while it is heard.
namespace SpokenWordShade {

// Yellow at 30 %, light enough for the text on it to stay readable in light and dark themes.
QColor colour();

// Clears the document's shading, then shades the characters [start, start + length) of `text`,
// the document's plain text. A negative start only clears; a range that does not fall on whole
// characters of the text shades nothing.
void apply(QTextDocument* document, const QString& text, int start, int length);

}  // namespace SpokenWordShade
