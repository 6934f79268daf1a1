#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

// What the target window puts on the clipboard with --own-clipboard: text, an image and a binary
// format of no toolkit's knowing, so a test can tell whether all of them come back.
namespace TargetWindowFormats {

inline std::vector<std::pair<QString, QByteArray>> sample()
{
    QByteArray binary;
    for (int i = 0; i < 256; ++i) binary.append(char(i));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return {
        {QStringLiteral("image/png"), png},
        {QStringLiteral("text/plain"), QByteArrayLiteral("previous words")},
        {QStringLiteral("text/html"), QByteArrayLiteral("<b>previous</b> words")},
        {QStringLiteral("application/x-parlanscribe-test"), binary},
    };
}

}  // namespace TargetWindowFormats
