#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// What the target window puts on the clipboard with --own-clipboard: several formats, one of
// them binary, so a test can tell whether all of them come back.
namespace TargetWindowFormats {

inline std::vector<std::pair<QString, QByteArray>> sample()
{
    QByteArray binary;
    for (int i = 0; i < 256; ++i) binary.append(char(i));
    return {
        {QStringLiteral("text/plain"), QByteArrayLiteral("previous words")},
        {QStringLiteral("text/html"), QByteArrayLiteral("<b>previous</b> words")},
        {QStringLiteral("application/x-parlanscribe-test"), binary},
    };
}

}  // namespace TargetWindowFormats
