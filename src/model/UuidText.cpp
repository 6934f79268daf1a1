/*
 * Turns ids into upper-case text and back, with parse() checking every position itself before Qt
 * converts.
 */
#include "model/UuidText.h"

namespace UuidText {

QString format(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(QStringView text)
{
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex) return std::nullopt;
    }
    // fromString() gives a null id for malformed text, just as for valid all-zero text; only the
    // checks above tell them apart.
    return QUuid::fromString(text);
}

}  // namespace UuidText
