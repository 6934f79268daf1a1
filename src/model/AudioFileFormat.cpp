#include "model/AudioFileFormat.h"

#include <QStringList>

QString toString(AudioFileFormat format)
{
    switch (format) {
    case AudioFileFormat::Mp3: return QStringLiteral("mp3");
    case AudioFileFormat::Wav: return QStringLiteral("wav");
    case AudioFileFormat::M4a: return QStringLiteral("m4a");
    case AudioFileFormat::Flac: return QStringLiteral("flac");
    case AudioFileFormat::Ogg: return QStringLiteral("ogg");
    case AudioFileFormat::Mp4: return QStringLiteral("mp4");
    case AudioFileFormat::Mov: return QStringLiteral("mov");
    case AudioFileFormat::Mkv: return QStringLiteral("mkv");
    case AudioFileFormat::Webm: return QStringLiteral("webm");
    case AudioFileFormat::Ts: return QStringLiteral("ts");
    }
    return QString();
}

template <>
std::optional<AudioFileFormat> fromString<AudioFileFormat>(QStringView text)
{
    for (AudioFileFormat format : allCases<AudioFileFormat>())
        if (text == toString(format)) return format;
    return std::nullopt;
}

template <>
const QList<AudioFileFormat>& allCases<AudioFileFormat>()
{
    static const QList<AudioFileFormat> cases{AudioFileFormat::Mp3, AudioFileFormat::Wav,  AudioFileFormat::M4a,
                                              AudioFileFormat::Flac, AudioFileFormat::Ogg, AudioFileFormat::Mp4,
                                              AudioFileFormat::Mov, AudioFileFormat::Mkv,  AudioFileFormat::Webm,
                                              AudioFileFormat::Ts};
    return cases;
}

QSet<QString> supportedExtensions()
{
    QSet<QString> extensions;
    for (AudioFileFormat format : allCases<AudioFileFormat>()) extensions.insert(toString(format));
    return extensions;
}

QString supportedFormatsText()
{
    QStringList names;
    for (AudioFileFormat format : allCases<AudioFileFormat>()) names.append(toString(format));
    return names.join(QStringLiteral(", "));
}
