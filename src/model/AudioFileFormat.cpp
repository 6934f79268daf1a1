/*
 * Maps the accepted media formats to their extensions and back through one table. The set of
 * extensions and the readable list are both built from allCases(), so a new row reaches parsing,
 * the set and the text together.
 */
#include "model/AudioFileFormat.h"

#include <QStringList>

namespace {

constexpr EnumRow<AudioFileFormat> rows[] = {
    {AudioFileFormat::Mp3, "mp3"},
    {AudioFileFormat::Wav, "wav"},
    {AudioFileFormat::M4a, "m4a"},
    {AudioFileFormat::Flac, "flac"},
    {AudioFileFormat::Ogg, "ogg"},
    {AudioFileFormat::Mp4, "mp4"},
    {AudioFileFormat::Mov, "mov"},
    {AudioFileFormat::Mkv, "mkv"},
    {AudioFileFormat::Webm, "webm"},
    {AudioFileFormat::Ts, "ts"},
};
static_assert(isCompleteTable(rows, AudioFileFormat::Ts));

}  // namespace

QString toString(AudioFileFormat format) { return EnumTable::stored(rows, format); }

template <>
std::optional<AudioFileFormat> fromString<AudioFileFormat>(QStringView text)
{
    return EnumTable::parse(rows, text);
}

template <>
const QList<AudioFileFormat>& allCases<AudioFileFormat>()
{
    // Built on the first call and kept until the program ends, since callers get a reference to
    // it.
    static const QList<AudioFileFormat> cases = EnumTable::cases(rows);
    return cases;
}

QSet<QString> supportedExtensions()
{
    QSet<QString> extensions;
    for (AudioFileFormat format : allCases<AudioFileFormat>()) extensions.insert(toString(format));
    // A QSet has no fixed order; supportedFormatsText() walks the list itself for that reason.
    return extensions;
}

QString supportedFormatsText()
{
    QStringList names;
    for (AudioFileFormat format : allCases<AudioFileFormat>()) names.append(toString(format));
    return names.join(QStringLiteral(", "));
}
