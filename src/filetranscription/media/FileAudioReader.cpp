#include "filetranscription/media/FileAudioReader.h"

#include "filetranscription/media/MonoResampler.h"
#include "model/AudioFileFormat.h"
#include "base/UniqueCPtr.h"

#include <QFile>
#include <QLoggingCategory>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

Q_LOGGING_CATEGORY(lcFileAudioReader, "com.parlanscribe.FileAudioReader")

namespace {

using Kind = FileAudioError::Kind;
constexpr sf_count_t kBlockFrames = 65536;
// Reserved up front at most; a longer file grows the array past it.
constexpr double kMaxReservedSeconds = 4 * 3600;

enum class Road { Library, Video, ConverterOnly };

Unexpected<FileAudioError> failure(Kind kind, QString detail = {})
{
    FileAudioError error;
    error.kind = kind;
    error.detail = std::move(detail);
    return unexpected(std::move(error));
}

QString fileName(const std::filesystem::path& file) { return QString::fromStdString(file.filename().string()); }

Road roadOf(AudioFileFormat format)
{
    switch (format) {
    case AudioFileFormat::Wav:
    case AudioFileFormat::Mp3:
    case AudioFileFormat::Flac:
    case AudioFileFormat::Ogg: return Road::Library;
    // libsndfile reads no MP4 container: M4A takes the FFmpeg libraries' road, as video does.
    case AudioFileFormat::M4a:
    case AudioFileFormat::Mp4:
    case AudioFileFormat::Mov:
    case AudioFileFormat::Ts: return Road::Video;
    case AudioFileFormat::Mkv:
    case AudioFileFormat::Webm: return Road::ConverterOnly;
    }
    return Road::ConverterOnly;
}

struct Checked {
    AudioFileFormat format;
    QString extension;  // lower case
};

// The checks both operations begin with, in order: the file exists, its extension is one of the
// ten, and a .ts file really is a transport stream.
Result<Checked, FileAudioError> check(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return failure(Kind::FileNotFound);
    QString extension = QString::fromStdString(file.extension().string());
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    extension = extension.toLower();
    const auto format = fromString<AudioFileFormat>(extension);
    if (!format) return failure(Kind::UnsupportedFormat);
    if (*format == AudioFileFormat::Ts && !FileAudioReader::isTransportStream(file)) return failure(Kind::NotTransportStream);
    return Checked{*format, extension};
}

void closeSndfile(SNDFILE* file) { sf_close(file); }

struct SndfileOpened {
    UniqueCPtr<SNDFILE, closeSndfile> handle;
    SF_INFO info{};
};

// libsndfile's MPEG reader resyncs on anything: it "decodes" an MP4 file as a few frames of
// noise. An MPEG audio file starts with an ID3 tag or a frame sync.
bool looksLikeMpegAudio(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    unsigned char head[3] = {};
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    if (stream.gcount() < 3) return false;
    return (head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

Result<SndfileOpened, FileAudioError> openSndfile(const std::filesystem::path& file)
{
    SndfileOpened opened;
    opened.handle.reset(sf_open(file.c_str(), SFM_READ, &opened.info));
    if (!opened.handle) return failure(Kind::ReadFailed, QString::fromUtf8(sf_strerror(nullptr)));
    if (opened.info.samplerate <= 0 || opened.info.channels <= 0) return failure(Kind::ReadFailed, QStringLiteral("Cannot read the audio format"));
    if ((opened.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !looksLikeMpegAudio(file))
        return failure(Kind::ReadFailed, QStringLiteral("Not an MPEG audio file"));
    return opened;
}

Result<double, FileAudioError> libraryDuration(const std::filesystem::path& file)
{
    auto opened = openSndfile(file);
    if (!opened) return unexpected(opened.error());
    const double seconds = static_cast<double>(opened->info.frames) / opened->info.samplerate;
    if (!std::isfinite(seconds) || seconds <= 0) return failure(Kind::ReadFailed, QStringLiteral("Cannot read file duration"));
    return seconds;
}

// Any file libsndfile reads, in blocks, to 16 kHz mono. The resampler is drained at the end, and
// a block that fails to read or convert fails the whole read (so the converter can take over).
Result<std::vector<float>, FileAudioError> readAudioFile(const std::filesystem::path& file, const MediaProgress& progress,
                                                         const std::atomic<bool>& cancel)
{
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Reading audio file: %1").arg(fileName(file));
    auto opened = openSndfile(file);
    if (!opened) return unexpected(opened.error());
    const SF_INFO& info = opened->info;
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Source format: %1Hz, %2 channels").arg(info.samplerate).arg(info.channels);

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, info.channels);
    auto resampler = MonoResampler::create(layout, AV_SAMPLE_FMT_FLT, info.samplerate);
    av_channel_layout_uninit(&layout);
    if (!resampler) return failure(Kind::ConversionFailed);

    std::vector<float> samples;
    const double seconds = static_cast<double>(std::max<sf_count_t>(info.frames, 0)) / info.samplerate;
    samples.reserve(static_cast<std::size_t>(std::min(seconds, kMaxReservedSeconds) * FileAudioReader::sampleRate));
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * info.channels));
    sf_count_t framesRead = 0;
    while (true) {
        if (cancel.load()) return failure(Kind::Cancelled);
        const sf_count_t count = sf_readf_float(opened->handle.get(), block.data(), kBlockFrames);
        if (count < 0 || sf_error(opened->handle.get()) != SF_ERR_NO_ERROR)
            return failure(Kind::ReadFailed, QString::fromUtf8(sf_strerror(opened->handle.get())));
        if (count == 0) break;
        const std::uint8_t* data[1] = {reinterpret_cast<const std::uint8_t*>(block.data())};
        if (!resampler->convert(data, static_cast<int>(count), samples))
            return failure(Kind::ReadFailed, QStringLiteral("Sample conversion failed at frame %1").arg(framesRead));
        framesRead += count;
        if (progress && info.frames > 0) progress(std::min(1.0, static_cast<double>(framesRead) / static_cast<double>(info.frames)));
    }
    if (!resampler->finish(samples)) return failure(Kind::ReadFailed, QStringLiteral("Sample conversion failed at the end"));
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Read %1 samples from %2").arg(samples.size()).arg(fileName(file));
    return samples;
}

}  // namespace

FileAudioReader::FileAudioReader(FFmpegConverter converter) : m_ffmpegConverter(std::move(converter)) {}

FileAudioReader::~FileAudioReader() = default;

std::filesystem::path FileAudioReader::localPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

bool FileAudioReader::isTransportStream(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return false;
    unsigned char head[576];
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    const std::size_t count = static_cast<std::size_t>(stream.gcount());
    auto syncAt = [&](std::size_t a, std::size_t b, std::size_t c) {
        return c < count && head[a] == 0x47 && head[b] == 0x47 && head[c] == 0x47;
    };
    return syncAt(0, 188, 376) || syncAt(4, 196, 388);
}

Result<double, FileAudioError> FileAudioReader::durationNow(const std::filesystem::path& file, const std::atomic<bool>& cancel) const
{
    auto checked = check(file);
    if (!checked) return unexpected(checked.error());
    const Road road = roadOf(checked->format);
    if (road == Road::ConverterOnly) {
        if (!m_ffmpegConverter.isInstalled()) return failure(Kind::RequiresFFmpeg, checked->extension.toUpper());
        auto seconds = m_ffmpegConverter.duration(file, cancel);
        if (!seconds) return unexpected(FileAudioError::fromFFmpeg(seconds.error()));
        return *seconds;
    }
    Result<double, FileAudioError> seconds = [&]() -> Result<double, FileAudioError> {
        if (road == Road::Library) return libraryDuration(file);
        auto info = m_videoExtractor.audioTrackInfo(file);
        if (!info) return unexpected(FileAudioError::fromVideo(info.error()));
        return info->duration;
    }();
    if (seconds || !m_ffmpegConverter.isInstalled()) return seconds;
    qCCritical(lcFileAudioReader).noquote()
        << QStringLiteral("Library decoding failed for %1, falling back to ffmpeg: %2").arg(fileName(file), seconds.error().errorDescription());
    auto probed = m_ffmpegConverter.duration(file, cancel);
    if (!probed) return unexpected(FileAudioError::fromFFmpeg(probed.error()));
    return *probed;
}

Result<std::vector<float>, FileAudioError> FileAudioReader::readSamplesNow(const std::filesystem::path& file, const MediaProgress& progress,
                                                                           const std::atomic<bool>& cancel) const
{
    auto checked = check(file);
    if (!checked) return unexpected(checked.error());
    const Road road = roadOf(checked->format);
    if (road == Road::ConverterOnly) {
        if (!m_ffmpegConverter.isInstalled()) return failure(Kind::RequiresFFmpeg, checked->extension.toUpper());
        return readViaFFmpeg(file, progress, cancel);
    }
    Result<std::vector<float>, FileAudioError> samples = [&]() -> Result<std::vector<float>, FileAudioError> {
        if (road == Road::Library) return readAudioFile(file, progress, cancel);
        qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Extracting audio from video: %1").arg(fileName(file));
        auto extracted = m_videoExtractor.extractSamples(file, progress, cancel);
        if (!extracted) return unexpected(FileAudioError::fromVideo(extracted.error()));
        return std::move(*extracted);
    }();
    // A cancelled read ends here: it never starts the converter.
    if (samples) return samples;
    if (samples.error().isCancelled() || cancel.load()) return failure(Kind::Cancelled);
    if (!m_ffmpegConverter.isInstalled()) return samples;
    qCCritical(lcFileAudioReader).noquote()
        << QStringLiteral("Library decoding failed for %1, falling back to ffmpeg: %2").arg(fileName(file), samples.error().errorDescription());
    return readViaFFmpeg(file, progress, cancel);
}

Result<std::vector<float>, FileAudioError> FileAudioReader::readViaFFmpeg(const std::filesystem::path& file, const MediaProgress& progress,
                                                                          const std::atomic<bool>& cancel) const
{
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Reading %1 via ffmpeg").arg(fileName(file));
    MediaProgress converting;
    MediaProgress reading;
    if (progress) {
        converting = [&progress](double fraction) { progress(0.8 * fraction); };
        reading = [&progress](double fraction) { progress(0.8 + 0.2 * fraction); };
    }
    auto wav = m_ffmpegConverter.convertToWAV(file, converting, cancel);
    if (!wav) return unexpected(FileAudioError::fromFFmpeg(wav.error()));
    auto samples = readAudioFile(*wav, reading, cancel);
    std::error_code ignored;
    std::filesystem::remove(*wav, ignored);
    return samples;
}

namespace {

// Runs `job` on `executor` with a cancel flag that `token` raises. Apart from the public
// operations because GCC 12 destroys a temporary of a co_await expression twice (a lambda holding
// a std::filesystem::path made a double free): the job is built outside any coroutine.
template <typename T>
QCoro::Task<Result<T, FileAudioError>> runCancellable(SerialExecutor& executor, std::function<Result<T, FileAudioError>()> job,
                                                      std::shared_ptr<std::atomic<bool>> cancel, CancellationToken token)
{
    const auto registration = token.onCancel([cancel] { cancel->store(true); });
    auto result = co_await executor.run(std::move(job));
    if (cancel->load()) co_return failure(Kind::Cancelled);
    co_return result;
}

}  // namespace

QCoro::Task<Result<double, FileAudioError>> FileAudioReader::duration(std::filesystem::path file, CancellationToken token)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    return runCancellable<double>(m_durationExecutor, [this, file = std::move(file), cancel] { return durationNow(file, *cancel); }, cancel,
                                  std::move(token));
}

QCoro::Task<Result<std::vector<float>, FileAudioError>> FileAudioReader::readSamples(std::filesystem::path file, MediaProgress progress,
                                                                                     CancellationToken token)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    return runCancellable<std::vector<float>>(
        m_readExecutor, [this, file = std::move(file), progress = std::move(progress), cancel] { return readSamplesNow(file, progress, *cancel); },
        cancel, std::move(token));
}
