/*
 * Walks the text once, tracking bracket depth and string state, and cuts at the commas and the
 * closing bracket met at depth zero. Bracket kinds are not matched against each other, and
 * elements are not validated.
 */
#include "model/JsonArraySplitter.h"

namespace JsonArraySplitter {

std::optional<Elements> split(const QByteArray& json)
{
    const QByteArray text = json.trimmed();
    if (!text.startsWith('[')) return std::nullopt;

    Elements result;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = 1;
    // Blank pieces are dropped, so [1,,2] gives two elements.
    const auto take = [&](qsizetype end) {
        const QByteArray element = text.mid(start, end - start).trimmed();
        if (!element.isEmpty()) result.elements.append(element);
        start = end + 1;
    };
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A quote after a backslash does not end the string, so in ["a\",b"] the comma stays
            // inside the one element.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
            if (depth == 0) {  // the array's own closing bracket
                take(i);
                result.complete = true;
                return result;
            }
            --depth;
            break;
        case ',':
            if (depth == 0) take(i);
            break;
        default: break;
        }
    }
    // No closing bracket was found: [1,{"a":2 gives 1 and the cut-off {"a":2, with complete left
    // false.
    take(text.size());
    return result;
}

}  // namespace JsonArraySplitter
