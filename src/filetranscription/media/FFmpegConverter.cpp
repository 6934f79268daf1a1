#include "filetranscription/media/FFmpegConverter.h"

#include "base/RegularFileOpen.h"
#include "filetranscription/media/MediaLimits.h"
#include "platform/process/ChildStart.h"
#include "platform/process/ProcessRunner.h"
#include "filetranscription/media/StuckFileSystems.h"
#include "platform/process/ScratchFolder.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFFmpegConverter, "com.parlanscribe.FFmpegConverter")

namespace {

using Kind = FFmpegError::Kind;

Unexpected<FFmpegError> failure(Kind kind, QString message = {}) { return unexpected(FFmpegError{kind, std::move(message)}); }

QString fileName(const std::filesystem::path& file) { return QString::fromStdString(file.filename().string()); }

// The tool's error text with the input's spelling (as given to it, and without "file:") replaced.
QString withInputReplaced(const std::string& text, const QString& replacement)
{
    QString result = QString::fromUtf8(text);
    result.replace(QString::fromUtf8(FFmpegConverter::inputArgument()), replacement);
    result.replace(QString::fromUtf8(FFmpegConverter::inputArgument().substr(std::string_view("file:").size())), replacement);
    return result;
}

FFmpegError fromProcess(const ProcessError& error, std::chrono::milliseconds deadline)
{
    switch (error.kind) {
    case ProcessError::Kind::Cancelled: return {Kind::Cancelled, {}};
    case ProcessError::Kind::TimedOut:
        return {Kind::TimedOut, QString::number(std::max<qint64>(1, std::chrono::ceil<std::chrono::minutes>(deadline).count()))};
    case ProcessError::Kind::LaunchFailed: break;
    }
    return {Kind::LaunchFailed, QString::fromStdString(error.detail)};
}

// A tool ended by a signal we did not send (the kernel's out-of-memory killer, another program)
// has no error line of its own to show.
FFmpegError endedBy(int signal)
{
    return {Kind::Signalled, QString::fromStdString(ChildStart::signalName(signal))};
}

// A tool's error output for a log line: its last part only, the input's path replaced.
QString logged(const std::string& text)
{
    const QByteArray replaced = withInputReplaced(text, QStringLiteral("<input>")).toUtf8();
    return QString::fromStdString(ProcessRunner::logExcerpt(std::string_view(replaced.constData(), std::size_t(replaced.size()))));
}

}  // namespace

FFmpegConverter::ToolSearch FFmpegConverter::ToolSearch::system()
{
    const char* path = std::getenv("PATH");
    return {{"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", "/usr/bin"}, path ? path : ""};
}

std::optional<std::filesystem::path> FFmpegConverter::ToolSearch::find(std::string_view name) const
{
    std::vector<std::filesystem::path> candidates = folders;
    std::string_view rest = pathVariable;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // A relative entry ("", ".", "bin") would run whatever the current folder holds.
        if (!entry.empty() && entry.front() == '/') candidates.emplace_back(entry);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    for (const auto& folder : candidates) {
        const std::filesystem::path candidate = folder / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

FFmpegConverter::FFmpegConverter(ToolSearch search) : FFmpegConverter(std::move(search), Deadlines{}) {}

FFmpegConverter::FFmpegConverter(ToolSearch search, Deadlines deadlines) : m_search(std::move(search)), m_deadlines(deadlines) {}

std::string FFmpegConverter::inputArgument()
{
    // Opening the descriptor's /proc entry opens the file it holds, not whatever has its name now.
    return "file:/dev/fd/" + std::to_string(ProcessRunner::kPassedDescriptor);
}

std::string FFmpegConverter::fileArgument(const std::filesystem::path& file)
{
    // Absolute, so it never starts with '-'; "file:", so no part of the name reads as a protocol.
    return "file:" + std::filesystem::absolute(file).lexically_normal().string();
}

std::vector<std::string> FFmpegConverter::probeArguments()
{
    return {"-v", "error", "-protocol_whitelist", "file", "-show_entries", "format=duration",
            "-of", "default=noprint_wrappers=1:nokey=1", inputArgument()};
}

std::vector<std::string> FFmpegConverter::bannerArguments()
{
    return {"-hide_banner", "-nostdin", "-protocol_whitelist", "file", "-i", inputArgument()};
}

std::vector<std::string> FFmpegConverter::conversionArguments(const std::filesystem::path& output, std::optional<std::uintmax_t> maxBytes)
{
    std::vector<std::string> arguments{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist", "file",
                                       "-i", inputArgument(), "-vn", "-sn", "-dn", "-map", "0:a:0", "-ac", "1", "-ar", "16000",
                                       "-c:a", "pcm_s16le", "-progress", "pipe:1", "-f", "wav"};
    if (maxBytes) {
        arguments.push_back("-fs");
        arguments.push_back(std::to_string(*maxBytes));
    }
    arguments.push_back(fileArgument(output));
    return arguments;
}

std::uintmax_t FFmpegConverter::maxWAVBytes(std::size_t maxSamples)
{
    // Room for the header and the tool's LIST chunk.
    constexpr std::uintmax_t kHeaderBytes = 4096;
    const std::uintmax_t limit = std::numeric_limits<std::uintmax_t>::max();
    return maxSamples >= (limit - kHeaderBytes) / 2 ? limit : 2 * static_cast<std::uintmax_t>(maxSamples) + kHeaderBytes;
}

FFmpegError FFmpegConverter::failureOf(const std::string& stderrText, const std::filesystem::path& file)
{
    const QString text = QString::fromUtf8(stderrText);
    // "-map 0:a:0" on an input without sound; "does not contain any stream" when nothing is left.
    if (text.contains(QLatin1String("matches no streams")) || text.contains(QLatin1String("does not contain any stream")))
        return {Kind::NoAudioStream, {}};
    return {Kind::Failed, lastErrorLine(withInputReplaced(stderrText, fileName(file)))};
}

std::optional<double> FFmpegConverter::parseSeconds(QStringView text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    // from_chars takes no sign, blanks or hexadecimal; "inf" and "nan" parse but are refused below.
    const auto [stop, error] = std::from_chars(bytes.constData(), end, value, std::chars_format::fixed);
    if (bytes.isEmpty() || error != std::errc() || stop != end) return std::nullopt;
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

std::optional<double> FFmpegConverter::parseDuration(QStringView stderrText)
{
    static const QRegularExpression pattern(QStringLiteral(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))"));
    const auto match = pattern.match(stderrText);
    if (!match.hasMatch()) return std::nullopt;
    bool ok[3] = {};
    const double hours = match.capturedView(1).toDouble(&ok[0]);
    const double minutes = match.capturedView(2).toDouble(&ok[1]);
    const double seconds = match.capturedView(3).toDouble(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    const double total = hours * 3600 + minutes * 60 + seconds;
    if (!std::isfinite(total) || total <= 0 || total > kMaxDurationSeconds) return std::nullopt;
    return total;
}

QString FFmpegConverter::lastErrorLine(QStringView text)
{
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const auto lines = text.toString().split(lineEnds, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = *it;
        while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t'))) line.remove(0, 1);
        while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t'))) line.chop(1);
        if (!line.isEmpty()) return line;
    }
    return QStringLiteral("Unknown error");
}

std::optional<double> FFmpegConverter::progressFraction(std::string_view line, double duration)
{
    if (!(duration > 0) || !std::isfinite(duration)) return std::nullopt;
    std::size_t at = line.find("out_time_us=");
    std::size_t keyLength = 12;
    if (at == std::string_view::npos) at = line.find("out_time_ms=");
    if (at == std::string_view::npos) return std::nullopt;
    // Both keys carry microseconds (ffmpeg's "ms" key is misnamed).
    const auto value = parseSeconds(QString::fromUtf8(line.substr(at + keyLength)));
    if (!value) return std::nullopt;
    return std::min(1.0, *value / 1e6 / duration);
}

namespace {

// Runs a tool as a wait of the media job on its child, not a call of its own in the file's folder.
template <typename Run>
auto whileTheChildRuns(Run run)
{
    const MediaJobWatch::ChildWait child;
    return run();
}

}  // namespace

Result<double, FFmpegError> FFmpegConverter::duration(int input, const std::filesystem::path& file, const std::atomic<bool>& cancel) const
{
    if (const auto ffprobe = m_search.find("ffprobe")) {
        ProcessRunner::Options options;
        options.cancel = &cancel;
        options.addressSpaceLimit = kToolAddressSpace;
        options.deadline = m_deadlines.probe;
        options.passedFile = input;
        auto probed = whileTheChildRuns([&] { return ProcessRunner::run(*ffprobe, probeArguments(), options); });
        if (!probed) return unexpected(fromProcess(probed.error(), options.deadline));
        if (probed->status == 0 && !probed->signalled) {
            const auto seconds = parseSeconds(QString::fromUtf8(probed->standardOutput));
            if (seconds && *seconds <= kMaxDurationSeconds) return *seconds;
        }
        qCCritical(lcFFmpegConverter).noquote()
            << QStringLiteral("ffprobe failed for %1: %2").arg(fileName(file), logged(probed->standardError));
    }
    const auto ffmpeg = m_search.find("ffmpeg");
    if (!ffmpeg) return failure(Kind::NotInstalled);
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.addressSpaceLimit = kToolAddressSpace;
    options.deadline = m_deadlines.probe;
    options.passedFile = input;
    auto banner = whileTheChildRuns([&] { return ProcessRunner::run(*ffmpeg, bannerArguments(), options); });
    if (!banner) return unexpected(fromProcess(banner.error(), options.deadline));
    if (const auto seconds = parseDuration(QString::fromUtf8(banner->standardError))) return *seconds;
    if (banner->signalled) return unexpected(endedBy(banner->status));
    return unexpected(failureOf(banner->standardError, file));
}

Result<std::filesystem::path, FFmpegError> FFmpegConverter::convertToWAV(int input, const std::filesystem::path& file, const MediaProgress& progress,
                                                                         const std::atomic<bool>& cancel, std::size_t maxSamples) const
{
    const auto ffmpeg = m_search.find("ffmpeg");
    if (!ffmpeg) return failure(Kind::NotInstalled);
    // Without a duration there is no progress until the end; a cancel here is seen by the run below.
    const auto known = duration(input, file, cancel);
    const double seconds = known ? *known : 0;
    const MediaLimits limits{maxSamples};
    const bool bounded = maxSamples != static_cast<std::size_t>(-1);
    if (bounded && !limits.acceptsSeconds(seconds)) return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));

    const std::optional<std::filesystem::path> scratch = ScratchFolder::ofThisProcess();
    if (!scratch)
        return failure(Kind::Failed, QStringLiteral("Cannot create a temporary folder in %1")
                                         .arg(QString::fromStdString(ScratchFolder::defaultRoot().parent_path().string())));
    const std::filesystem::path& folder = *scratch;
    const std::filesystem::path output = folder / ("parlanscribe-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".wav");
    // Made here, exclusively, so that ffmpeg writes into our own new file and never through a
    // link someone placed under the name; the user's alone, and writable by ffmpeg whatever the umask.
    if (!RegularFile::openPrivate(output, O_WRONLY | O_CREAT | O_EXCL))
        return failure(Kind::Failed, QStringLiteral("Cannot create a temporary file in %1").arg(QString::fromStdString(folder.string())));
    auto removeOutput = [&] {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
    };

    qCInfo(lcFFmpegConverter).noquote() << QStringLiteral("Converting %1 via ffmpeg (%2)").arg(fileName(file), QString::fromStdString(ffmpeg->string()));
    ProcessRunner::Options options;
    options.cancel = &cancel;
    options.addressSpaceLimit = kToolAddressSpace;
    options.deadline = seconds > 0 ? m_deadlines.conversionBase + std::chrono::milliseconds(static_cast<qint64>(seconds * 1000))
                                   : m_deadlines.conversionUnknown;
    options.passedFile = input;
    // Reported only when it has grown by a thousandth: a tool that floods its progress output
    // never floods the caller (whose reports may queue up on another thread).
    double reported = -1;
    options.onStdoutLine = [&](std::string_view line) {
        // A line comes only while the tool moves: the watchdog of a stalled read counts them.
        MediaJobWatch::beat();
        if (!progress) return;
        const auto fraction = progressFraction(line, seconds);
        if (!fraction || *fraction < reported + 0.001) return;
        reported = *fraction;
        progress(*fraction);
    };
    const std::uintmax_t maxBytes = maxWAVBytes(maxSamples);
    auto converted = whileTheChildRuns(
        [&] { return ProcessRunner::run(*ffmpeg, conversionArguments(output, bounded ? std::optional(maxBytes) : std::nullopt), options); });
    if (!converted) {
        removeOutput();
        if (converted.error().kind == ProcessError::Kind::TimedOut)
            qCCritical(lcFFmpegConverter).noquote() << QStringLiteral("ffmpeg %1: %2")
                                                           .arg(QString::fromStdString(converted.error().detail),
                                                                logged(converted.error().output.standardError));
        return unexpected(fromProcess(converted.error(), options.deadline));
    }
    if (converted->status != 0 || converted->signalled) {
        removeOutput();
        qCCritical(lcFFmpegConverter).noquote() << QStringLiteral("ffmpeg %1 %2: %3")
                                                       .arg(converted->signalled ? QStringLiteral("ended by signal") : QStringLiteral("exited with"))
                                                       .arg(converted->status)
                                                       .arg(logged(converted->standardError));
        if (converted->signalled) return unexpected(endedBy(converted->status));
        return unexpected(failureOf(converted->standardError, file));
    }
    // "-fs" ends the output quietly: a file that reached the limit was cut.
    std::error_code noSize;
    if (bounded && std::filesystem::file_size(output, noSize) >= maxBytes && !noSize) {
        removeOutput();
        qCCritical(lcFFmpegConverter).noquote() << QStringLiteral("ffmpeg output of %1 reached the size limit").arg(fileName(file));
        return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));
    }
    if (progress) progress(1.0);
    qCInfo(lcFFmpegConverter).noquote() << QStringLiteral("Converted %1 → %2").arg(fileName(file), fileName(output));
    return output;
}
