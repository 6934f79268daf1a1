#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Cuts the text of a JSON array into the raw text of its top-level elements without parsing them,
// so that a damaged file can be decoded element by element: one broken element, or a file cut off
// in the middle, then costs only the elements concerned.
namespace JsonArraySplitter {

struct Elements {
    QList<QByteArray> elements;  // trimmed; the last one may be cut off
    bool complete = false;       // the closing bracket was found
};

// None when the text doesn't start (after blanks) with '['.
std::optional<Elements> split(const QByteArray& json);

}  // namespace JsonArraySplitter
