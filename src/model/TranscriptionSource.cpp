#include "model/TranscriptionSource.h"

QString toString(TranscriptionSource source)
{
    switch (source) {
    case TranscriptionSource::Microphone: return QStringLiteral("microphone");
    case TranscriptionSource::File: return QStringLiteral("file");
    }
    return QStringLiteral("file");
}

template <>
std::optional<TranscriptionSource> fromString<TranscriptionSource>(QStringView text)
{
    for (TranscriptionSource source : allCases<TranscriptionSource>())
        if (text == toString(source)) return source;
    return std::nullopt;
}

template <>
const QList<TranscriptionSource>& allCases<TranscriptionSource>()
{
    static const QList<TranscriptionSource> cases{TranscriptionSource::Microphone, TranscriptionSource::File};
    return cases;
}

QString exportLabel(TranscriptionSource source)
{
    return source == TranscriptionSource::Microphone ? QStringLiteral("mic") : QStringLiteral("file");
}
