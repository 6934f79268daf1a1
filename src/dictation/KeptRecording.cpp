#include "dictation/KeptRecording.h"

#include "base/AppPaths.h"
#include "base/RegularFile.h"
#include "modelsupport/WAVWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QRegularExpression& namePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^dictation-(\\d{1,16})-([a-z]{2,3}|auto)\\.wav$"));
    return pattern;
}

std::uint32_t read32(const char* at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
    return v;
}

// The samples of a file in exactly the form WAVWriter gives at our rate; none for anything else.
std::optional<std::vector<float>> decode(const std::string& bytes)
{
    if (bytes.size() < 44) return std::nullopt;
    const std::string expected = WAVWriter::encode({}, KeptRecording::kSampleRate);
    const std::uint32_t dataBytes = read32(bytes.data() + 40);
    // Everything but the two sizes is the same for every file we write.
    if (bytes.compare(0, 4, expected, 0, 4) != 0 || bytes.compare(8, 32, expected, 8, 32) != 0
        || read32(bytes.data() + 4) != 36 + dataBytes || dataBytes != bytes.size() - 44 || dataBytes % 2 != 0)
        return std::nullopt;
    std::vector<float> samples(dataBytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[44 + 2 * i]);
        const auto high = static_cast<unsigned char>(bytes[45 + 2 * i]);
        samples[i] = float(std::int16_t(std::uint16_t(low | (high << 8)))) / 32767.0f;
    }
    return samples;
}

// The folder when it is a folder of this user's, reached without a link.
bool folderIsOurs(const QString& folder)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid();
}

}  // namespace

QString KeptRecording::folderIn(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("kept-dictations"));
}

Result<QString, QString> KeptRecording::write(const QString& dataFolder, const std::vector<float>& samples,
                                              const QDateTime& spokenAt, const std::optional<QString>& language)
{
    const QString folder = folderIn(dataFolder);
    const QString name = QStringLiteral("dictation-%1-%2.wav")
                             .arg(spokenAt.toMSecsSinceEpoch())
                             .arg(language.value_or(QStringLiteral("auto")));
    if (!namePattern().match(name).hasMatch()) return unexpected(name + QStringLiteral(": not a name of ours"));
    if (!AppPaths::makePrivateFolder(folder) || !folderIsOurs(folder))
        return unexpected(QStringLiteral("kept-dictations: ") + QString::fromLocal8Bit(std::strerror(errno)));
    const std::size_t keep = std::min(samples.size(), std::size_t(kMaxSamples));
    const std::span<const float> last(samples.data() + samples.size() - keep, keep);
    if (auto written = WAVWriter::write(last, kSampleRate, QFile::encodeName(QDir(folder).filePath(name)).toStdString()); !written)
        return unexpected(QString::fromStdString(written.error().description));
    return name;
}

std::vector<KeptRecording> KeptRecording::readAll(const QString& dataFolder, int* skipped)
{
    int left = 0;
    std::vector<KeptRecording> kept;
    const QString folder = folderIn(dataFolder);
    if (!folderIsOurs(folder)) {
        if (QFileInfo(folder).isSymLink() || QFileInfo::exists(folder)) ++left;  // something else in its place
    } else {
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QRegularExpressionMatch match = namePattern().match(name);
            if (!match.hasMatch()) {
                ++left;
                continue;
            }
            const QString path = QDir(folder).filePath(name);
            const Result<QByteArray, RegularFile::ReadError> bytes =
                RegularFile::read(path, kMaxFileBytes, RegularFile::Links::Refuse);
            if (!bytes) {
                ++left;
                continue;
            }
            std::optional<std::vector<float>> samples = decode(bytes->toStdString());
            if (!samples) {
                ++left;
                continue;
            }
            const QString code = match.captured(2);
            kept.push_back(KeptRecording{path, QDateTime::fromMSecsSinceEpoch(match.captured(1).toLongLong(), Qt::UTC),
                                         code == QLatin1String("auto") ? std::nullopt : std::optional(code),
                                         std::move(*samples)});
        }
    }
    std::sort(kept.begin(), kept.end(), [](const KeptRecording& a, const KeptRecording& b) { return a.spokenAt < b.spokenAt; });
    if (skipped) *skipped = left;
    return kept;
}

bool KeptRecording::remove(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}
