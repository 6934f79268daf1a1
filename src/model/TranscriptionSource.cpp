/*
 * Maps the origin of a history entry to its stored text and back through one table, and separately
 * to the label used in the text export.
 */
#include "model/TranscriptionSource.h"

namespace {

constexpr EnumRow<TranscriptionSource> rows[] = {
    {TranscriptionSource::Microphone, "microphone"},
    {TranscriptionSource::File, "file"},
};
static_assert(isCompleteTable(rows, TranscriptionSource::File));

}  // namespace

QString toString(TranscriptionSource source) { return EnumTable::stored(rows, source); }

template <>
std::optional<TranscriptionSource> fromString<TranscriptionSource>(QStringView text)
{
    return EnumTable::parse(rows, text);
}

template <>
const QList<TranscriptionSource>& allCases<TranscriptionSource>()
{
    static const QList<TranscriptionSource> cases = EnumTable::cases(rows);
    return cases;
}

QString exportLabel(TranscriptionSource source)
{
    // Independent of the table: the stored form is "microphone", the exported one "mic", so
    // changing one leaves the other alone.
    return source == TranscriptionSource::Microphone ? QStringLiteral("mic") : QStringLiteral("file");
}
