#include "filetranscription/media/FileAudioReader.h"

#include "base/AppPaths.h"

#include "base/L10n.h"
#include "filetranscription/media/MonoResampler.h"
#include "filetranscription/media/StuckFileSystems.h"
#include "model/AudioFileFormat.h"
#include "base/UniqueCPtr.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QTimer>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcFileAudioReader, "com.parlanscribe.FileAudioReader")

namespace {

using Kind = FileAudioError::Kind;
constexpr sf_count_t kBlockFrames = 65536;
// A block holds at most this many samples, however many channels a header claims.
constexpr sf_count_t kBlockSamples = sf_count_t{1} << 20;

enum class Road { Library, Video, ConverterOnly };

Unexpected<FileAudioError> failure(Kind kind, QString detail = {})
{
    FileAudioError error;
    error.kind = kind;
    error.detail = std::move(detail);
    return unexpected(std::move(error));
}

QString fileName(const std::filesystem::path& file) { return QString::fromStdString(file.filename().string()); }

// The road of a file's sound.
Road roadOf(AudioFileFormat format)
{
    switch (format) {
    case AudioFileFormat::Wav:
    case AudioFileFormat::Ogg: return Road::Library;
    // libsndfile reads no MP4 container: M4A takes the FFmpeg libraries' road, as video does.
    // Nor MP3, nor FLAC: libsndfile stops where the Xing header or the STREAMINFO total says, and
    // a header that understates the length would cut a five-hour file to seconds; the libraries
    // read frames to the end.
    case AudioFileFormat::Flac:
    case AudioFileFormat::Mp3:
    case AudioFileFormat::M4a:
    case AudioFileFormat::Mp4:
    case AudioFileFormat::Mov:
    case AudioFileFormat::Ts: return Road::Video;
    case AudioFileFormat::Mkv:
    case AudioFileFormat::Webm: return Road::ConverterOnly;
    }
    return Road::ConverterOnly;
}

// The road of a file's length: its sound's, but a FLAC's length is its header's, as libsndfile
// reads it, where a total of none is an unknown length (the libraries find none there).
Road lengthRoadOf(AudioFileFormat format) { return format == AudioFileFormat::Flac ? Road::Library : roadOf(format); }

void closeDescriptor(int fd)
{
    if (fd >= 0) ::close(fd);
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() { closeDescriptor(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct Checked {
    AudioFileFormat format;
    QString extension;  // lower case
    std::shared_ptr<Descriptor> file;  // the regular file, open for reading
    std::uintmax_t bytes = 0;
};

bool transportStreamAt(int fd)
{
    unsigned char head[576];
    std::size_t count = 0;
    while (count < sizeof head) {
        const ssize_t n = ::pread(fd, head + count, sizeof head - count, static_cast<off_t>(count));
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
    }
    auto syncAt = [&](std::size_t a, std::size_t b, std::size_t c) {
        return c < count && head[a] == 0x47 && head[b] == 0x47 && head[c] == 0x47;
    };
    return syncAt(0, 188, 376) || syncAt(4, 196, 388);
}

std::filesystem::path absoluteLexical(const std::filesystem::path& file)
{
    std::error_code noCurrent;
    return (file.is_absolute() ? file : std::filesystem::current_path(noCurrent) / file).lexically_normal();
}

// The folder to name for the file system `entered` (else the file's own) that does not answer,
// as the user knows it: the mount point when the file's own path goes through it, spelled as the
// path spells it; else, reached through a link, the mount point the link leads into, as the
// mount table (not the share) tells it; else (the root itself) the file's own folder.
QString folderShown(const std::filesystem::path& file, const MountTable& mounts, const std::optional<MountTable::Mount>& entered)
{
    const std::filesystem::path absolute = absoluteLexical(file);
    std::optional<MountTable::Mount> mount = mounts.mountOf(absolute);
    if (entered && (!mount || mount->device != entered->device)) mount = entered;
    const bool named = mount && mount->point != "/";
    return QFile::decodeName(QByteArray::fromStdString((named ? mount->point : absolute.parent_path()).native()));
}

Unexpected<FileAudioError> folderFailure(Kind kind, const std::filesystem::path& file,
                                         const std::optional<MountTable::Mount>& entered = std::nullopt)
{
    return failure(kind, folderShown(file, MountTable::current(), entered));
}

// The file's path with every link followed, one name at a time, so that the file system each
// step enters is told to the job's watch before the step is taken: a lookup that never returns (a
// dead share, perhaps reached through a link from a local folder) is blamed on the file system
// that does not answer, and a step into one already stuck fails at once (as does a step of a job
// in the answering lane into a file system not known to answer). A name that cannot be
// looked up ends the walk; open() then says why.
Result<std::filesystem::path, FileAudioError> walkedPath(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    const MountTable mounts = MountTable::current();
    const auto enter = [&mounts](const fs::path& path) {
        const std::optional<MountTable::Mount> mount = mounts.mountOf(path);
        return mount ? MediaJobWatch::entering(*mount) : MediaJobWatch::Step::Go;
    };
    std::error_code noCurrent;
    const fs::path absolute = file.is_absolute() ? file : fs::current_path(noCurrent) / file;
    std::deque<std::string> rest;
    for (const fs::path& part : absolute.relative_path()) rest.push_back(part.string());
    fs::path walked = "/";
    // As many links as the kernel follows in one path.
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            walked = walked.parent_path();
            continue;
        }
        const fs::path next = walked / name;
        switch (enter(next)) {
        case MediaJobWatch::Step::Go: break;
        case MediaJobWatch::Step::Stuck: return failure(Kind::FolderNotAnswering, folderShown(file, mounts, mounts.mountOf(next)));
        // Never shown: the reader runs the job again in the other lane.
        case MediaJobWatch::Step::Elsewhere: return failure(Kind::TooManyStuck);
        }
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            walked = next;
            for (const std::string& part : rest) walked /= part;
            return walked;
        }
        if (!S_ISLNK(status.st_mode)) {
            walked = next;
            continue;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length <= 0 || ++links > 40) return absolute;
        target.resize(static_cast<std::size_t>(length));
        const fs::path link(target);
        if (link.is_absolute()) walked = "/";
        std::vector<std::string> parts;
        for (const fs::path& part : link.relative_path()) parts.push_back(part.string());
        rest.insert(rest.begin(), parts.begin(), parts.end());
    }
    return walked;
}

// The checks both operations begin with, in order: the file exists, its extension is one of the
// ten, it is a regular file with some content (a named pipe or a device would block a reader for
// ever, so it is opened without blocking and looked at before anything reads it), and a .ts file
// really is a transport stream.
Result<Checked, FileAudioError> check(const std::filesystem::path& file)
{
    const Result<std::filesystem::path, FileAudioError> walked = walkedPath(file);
    if (!walked) return unexpected(walked.error());
    auto opened = std::make_shared<Descriptor>(::open(walked->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int openError = errno;
    MediaJobWatch::beat();
    if (opened->fd < 0 && (openError == ENOENT || openError == ENOTDIR)) return failure(Kind::FileNotFound);
    QString extension = QString::fromStdString(file.extension().string());
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    extension = extension.toLower();
    const auto format = fromString<AudioFileFormat>(extension);
    if (!format) return failure(Kind::UnsupportedFormat);
    if (opened->fd < 0) {
        FileAudioError error;
        error.systemError = openError;
        return unexpected(std::move(error));
    }
    struct stat status {};
    if (::fstat(opened->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Refusing %1: not a regular file").arg(fileName(file));
        return failure(Kind::NotRegularFile);
    }
    if (status.st_size <= 0) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Refusing %1: empty").arg(fileName(file));
        return failure(Kind::NotMediaFile);
    }
    // Reads of a regular file never block; the libraries read it as usual from here.
    ::fcntl(opened->fd, F_SETFL, ::fcntl(opened->fd, F_GETFL) & ~O_NONBLOCK);
    MediaJobWatch::beat();
    if (*format == AudioFileFormat::Ts && !transportStreamAt(opened->fd)) return failure(Kind::NotTransportStream);
    return Checked{*format, extension, std::move(opened), static_cast<std::uintmax_t>(status.st_size)};
}

void closeSndfile(SNDFILE* file) { sf_close(file); }

// libsndfile's reads and seeks, served by positioned reads of the checked descriptor, each one a
// beat of the job's watch: libsndfile reads a block of samples in many small reads, and on a slow
// share the watchdog must see them move, not only the blocks.
struct SndfileInput {
    int fd = -1;
    sf_count_t position = 0;

    static sf_count_t length(void* user)
    {
        struct stat status {};
        return ::fstat(static_cast<SndfileInput*>(user)->fd, &status) == 0 ? status.st_size : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        auto& input = *static_cast<SndfileInput*>(user);
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = input.position;
        else if (whence == SEEK_END) base = length(user);
        else if (whence != SEEK_SET) return -1;
        if (base < 0 || offset < -base) return -1;
        input.position = base + offset;
        return input.position;
    }
    static sf_count_t read(void* buffer, sf_count_t count, void* user)
    {
        auto& input = *static_cast<SndfileInput*>(user);
        ssize_t n = 0;
        do n = ::pread(input.fd, buffer, static_cast<std::size_t>(count), static_cast<off_t>(input.position));
        while (n < 0 && errno == EINTR);
        if (n <= 0) return 0;
        MediaJobWatch::beat();
        input.position += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return static_cast<SndfileInput*>(user)->position; }
};

// Destroyed in reverse: the handle, then the input it reads through.
struct SndfileOpened {
    std::unique_ptr<SndfileInput> input;
    UniqueCPtr<SNDFILE, closeSndfile> handle;
    SF_INFO info{};
};

// libsndfile's MPEG reader resyncs on anything: it "decodes" an MP4 file as a few frames of
// noise. An MPEG audio file starts with an ID3 tag or a frame sync.
bool looksLikeMpegAudio(int fd)
{
    unsigned char head[3] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return (head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

// Through the checked descriptor, never the path again. A rate below the floor is refused here,
// before anything is decoded.
Result<SndfileOpened, FileAudioError> openSndfile(const std::filesystem::path& file, int fd, const MediaLimits& limits)
{
    SndfileOpened opened;
    opened.input = std::make_unique<SndfileInput>(SndfileInput{fd, 0});
    SF_VIRTUAL_IO io{&SndfileInput::length, &SndfileInput::seek, &SndfileInput::read, &SndfileInput::write, &SndfileInput::tell};
    opened.handle.reset(sf_open_virtual(&io, SFM_READ, &opened.info, opened.input.get()));
    MediaJobWatch::beat();
    if (!opened.handle) return failure(Kind::ReadFailed, QString::fromUtf8(sf_strerror(nullptr)));
    if (opened.info.samplerate <= 0 || opened.info.channels <= 0) return failure(Kind::ReadFailed, QStringLiteral("Cannot read the audio format"));
    if ((opened.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !looksLikeMpegAudio(fd))
        return failure(Kind::ReadFailed, QStringLiteral("Not an MPEG audio file"));
    if (!limits.acceptsRate(opened.info.samplerate)) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Refusing %1: sample rate %2 Hz").arg(fileName(file)).arg(opened.info.samplerate);
        return failure(Kind::UnsupportedSampleRate, QString::number(opened.info.samplerate));
    }
    // An unknown length (SF_COUNT_MAX) is bounded while decoding instead.
    if (opened.info.frames != SF_COUNT_MAX && !limits.acceptsSeconds(static_cast<double>(opened.info.frames) / opened.info.samplerate)) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Refusing %1: it claims %2 frames").arg(fileName(file)).arg(opened.info.frames);
        return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));
    }
    return opened;
}

Result<double, FileAudioError> libraryDuration(const std::filesystem::path& file, int fd, const MediaLimits& limits)
{
    auto opened = openSndfile(file, fd, limits);
    if (!opened) return unexpected(opened.error());
    // A stream that doesn't say its length (a FLAC without its total): unknown, shown as such.
    if (opened->info.frames == SF_COUNT_MAX) return std::numeric_limits<double>::infinity();
    const double seconds = static_cast<double>(opened->info.frames) / opened->info.samplerate;
    if (!std::isfinite(seconds) || seconds <= 0) return failure(Kind::ReadFailed, QStringLiteral("Cannot read file duration"));
    return seconds;
}

Unexpected<FileAudioError> failureOf(MonoResampler::Status status, const MediaLimits& limits, QString what)
{
    if (status == MonoResampler::Status::Cancelled) return failure(Kind::Cancelled);
    if (status == MonoResampler::Status::TooLong) return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));
    return failure(Kind::ReadFailed, std::move(what));
}

// Any file libsndfile reads, in blocks, to 16 kHz mono. The resampler is drained at the end, and
// a block that fails to read or convert fails the whole read (so the converter can take over).
Result<std::vector<float>, FileAudioError> readAudioFile(const std::filesystem::path& file, int fd, std::uintmax_t bytes,
                                                         const MediaLimits& limits, const MediaProgress& progress,
                                                         const std::atomic<bool>& cancel)
{
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Reading audio file: %1").arg(fileName(file));
    auto opened = openSndfile(file, fd, limits);
    if (!opened) return unexpected(opened.error());
    const SF_INFO& info = opened->info;
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Source format: %1Hz, %2 channels").arg(info.samplerate).arg(info.channels);

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, info.channels);
    auto resampler = MonoResampler::create(layout, AV_SAMPLE_FMT_FLT, info.samplerate, {limits.maxSamples, &cancel});
    av_channel_layout_uninit(&layout);
    if (!resampler) return failure(Kind::ConversionFailed);

    std::vector<float> samples;
    // The header's length counts only as far as the file's size makes it plausible.
    const double claimed = static_cast<double>(std::max<sf_count_t>(info.frames, 0)) / info.samplerate * FileAudioReader::sampleRate;
    const auto reserved = static_cast<std::size_t>(std::min(claimed, static_cast<double>(limits.plausibleSamples(bytes))));
    MonoResampler::reserveWithin(samples, reserved, limits.maxSamples);
    const sf_count_t blockFrames = std::max<sf_count_t>(1, std::min(kBlockFrames, kBlockSamples / info.channels));
    std::vector<float> block(static_cast<std::size_t>(blockFrames * info.channels));
    sf_count_t framesRead = 0;
    while (true) {
        if (cancel.load()) return failure(Kind::Cancelled);
        const sf_count_t count = sf_readf_float(opened->handle.get(), block.data(), blockFrames);
        MediaJobWatch::beat();
        if (count < 0 || sf_error(opened->handle.get()) != SF_ERR_NO_ERROR)
            return failure(Kind::ReadFailed, QString::fromUtf8(sf_strerror(opened->handle.get())));
        if (count == 0) break;
        const std::uint8_t* data[1] = {reinterpret_cast<const std::uint8_t*>(block.data())};
        if (const auto status = resampler->convert(data, static_cast<int>(count), samples); status != MonoResampler::Status::Converted)
            return failureOf(status, limits, QStringLiteral("Sample conversion failed at frame %1").arg(framesRead));
        framesRead += count;
        if (progress && info.frames > 0) progress(std::min(1.0, static_cast<double>(framesRead) / static_cast<double>(info.frames)));
    }
    if (const auto status = resampler->finish(samples); status != MonoResampler::Status::Converted)
        return failureOf(status, limits, QStringLiteral("Sample conversion failed at the end"));
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Read %1 samples from %2").arg(samples.size()).arg(fileName(file));
    return samples;
}

}  // namespace

class FileAudioReader::Roads {
public:
    Roads(FFmpegConverter converter, MediaLimits limits) : m_limits(limits), m_videoExtractor(limits), m_ffmpegConverter(std::move(converter)) {}

    Result<double, FileAudioError> durationNow(const std::filesystem::path& file, const std::atomic<bool>& cancel) const;
    Result<std::vector<float>, FileAudioError> readSamplesNow(const std::filesystem::path& file, const MediaProgress& progress,
                                                              const std::atomic<bool>& cancel) const;

private:
    Result<double, FileAudioError> checkedDuration(const std::filesystem::path& file, const Checked& checked, const std::atomic<bool>& cancel) const;
    Result<std::vector<float>, FileAudioError> checkedSamples(const std::filesystem::path& file, const Checked& checked,
                                                              const MediaProgress& progress, const std::atomic<bool>& cancel) const;
    // The converter's tools read the checked descriptor `fd`, never the name again.
    Result<double, FileAudioError> probedDuration(int fd, const std::filesystem::path& file, const std::atomic<bool>& cancel) const;
    Result<std::vector<float>, FileAudioError> readViaFFmpeg(int fd, const std::filesystem::path& file, const MediaProgress& progress,
                                                             const std::atomic<bool>& cancel) const;

    MediaLimits m_limits;
    VideoAudioExtractor m_videoExtractor;
    FFmpegConverter m_ffmpegConverter;
};

namespace {

// The file systems known to answer before any job came back: where the program keeps its data
// and its temporaries, which it uses all along. From the environment's text and the mount table
// alone: nothing here touches a file system.
std::vector<MountTable::Mount> answeringAtStart()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::filesystem::path(value && value[0] == '/' ? value : "");
    };
    std::filesystem::path data = variable("XDG_DATA_HOME");
    if (data.empty() && !variable("HOME").empty()) data = variable("HOME") / ".local/share";
    std::filesystem::path temporary;
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (temporary.empty()) temporary = variable(name);
    if (temporary.empty()) temporary = "/tmp";
    const MountTable mounts = MountTable::current();
    std::vector<MountTable::Mount> answering;
    for (const std::filesystem::path& folder : {data, temporary})
        if (auto mount = folder.empty() ? std::nullopt : mounts.mountOf(folder.lexically_normal())) answering.push_back(std::move(*mount));
    return answering;
}

}  // namespace

FileAudioReader::FileAudioReader(FFmpegConverter converter, MediaLimits limits)
    : m_roads(std::make_shared<const Roads>(std::move(converter), limits)),
      m_limits(limits),
      m_stuck(std::make_shared<StuckFileSystems>(
          StuckFileSystems::Bounds{limits.maxStuckPerFileSystem, limits.maxStuckJobs, limits.maxStuckAnswering}, answeringAtStart())),
      m_dataFolder(std::make_shared<FolderLookups>(AppPaths::dataDirectoryPath())),
      // One more than a lane's places: a job queued while the last place was taken gets a thread
      // to be refused on, rather than waiting in the queue for a stuck one to come back. A job
      // of the answering lane left stuck may keep a place of the other lane (placeOfStuck()).
      m_durationAnswering(limits.stopWait, limits.maxStuckAnswering + limits.maxStuckJobs + 1),
      m_durationUnknown(limits.stopWait, limits.maxStuckJobs + 1),
      m_readAnswering(limits.stopWait, limits.maxStuckAnswering + limits.maxStuckJobs + 1),
      m_readUnknown(limits.stopWait, limits.maxStuckJobs + 1)
{
}

FileAudioReader::~FileAudioReader() { m_teardown.cancel(); }

std::filesystem::path FileAudioReader::localPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

bool FileAudioReader::isTransportStream(const std::filesystem::path& file)
{
    const Descriptor opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (opened.fd < 0 || ::fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return transportStreamAt(opened.fd);
}

// A failure of every decoder on a file that no demuxer recognises says what the file is: no media.
template <typename T>
Result<T, FileAudioError> namingNoMedia(Result<T, FileAudioError> result, const std::filesystem::path& file, const Checked& checked)
{
    if (result) return result;
    const Kind kind = result.error().kind;
    if ((kind != Kind::ReadFailed && kind != Kind::Video && kind != Kind::FFmpeg) || result.error().isFinal()) return result;
    if (VideoAudioExtractor::recognisesContent(checked.file->fd)) return result;
    qCCritical(lcFileAudioReader).noquote() << QStringLiteral("%1 holds no recognisable media: %2").arg(fileName(file), L10n::logText(result.error()));
    return failure(Kind::NotMediaFile);
}

// A failed allocation fails the file, not the worker: an exception would leave the file
// "Processing" and stop the queue.
template <typename Job>
auto failingOnBadAlloc(const std::filesystem::path& file, Job job) -> decltype(job())
{
    try {
        return job();
    } catch (const std::bad_alloc&) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Out of memory reading %1").arg(fileName(file));
        return failure(Kind::OutOfMemory);
    }
}

Result<double, FileAudioError> FileAudioReader::durationNow(const std::filesystem::path& file, const std::atomic<bool>& cancel) const
{
    return m_roads->durationNow(file, cancel);
}

Result<std::vector<float>, FileAudioError> FileAudioReader::readSamplesNow(const std::filesystem::path& file, const MediaProgress& progress,
                                                                           const std::atomic<bool>& cancel) const
{
    return m_roads->readSamplesNow(file, progress, cancel);
}

Result<double, FileAudioError> FileAudioReader::Roads::durationNow(const std::filesystem::path& file, const std::atomic<bool>& cancel) const
{
    return failingOnBadAlloc(file, [&]() -> Result<double, FileAudioError> {
        auto checked = check(file);
        if (!checked) return unexpected(checked.error());
        return namingNoMedia(checkedDuration(file, *checked, cancel), file, *checked);
    });
}

Result<std::vector<float>, FileAudioError> FileAudioReader::Roads::readSamplesNow(const std::filesystem::path& file, const MediaProgress& progress,
                                                                                  const std::atomic<bool>& cancel) const
{
    return failingOnBadAlloc(file, [&]() -> Result<std::vector<float>, FileAudioError> {
        auto checked = check(file);
        if (!checked) return unexpected(checked.error());
        return namingNoMedia(checkedSamples(file, *checked, progress, cancel), file, *checked);
    });
}

Result<double, FileAudioError> FileAudioReader::Roads::checkedDuration(const std::filesystem::path& file, const Checked& checked,
                                                                       const std::atomic<bool>& cancel) const
{
    const Road road = lengthRoadOf(checked.format);
    if (road == Road::ConverterOnly) {
        if (!m_ffmpegConverter.isInstalled()) return failure(Kind::RequiresFFmpeg, checked.extension.toUpper());
        return probedDuration(checked.file->fd, file, cancel);
    }
    Result<double, FileAudioError> seconds = [&]() -> Result<double, FileAudioError> {
        if (road == Road::Library) return libraryDuration(file, checked.file->fd, m_limits);
        auto info = m_videoExtractor.audioTrackInfo(checked.file->fd, file, cancel);
        if (!info) return unexpected(FileAudioError::fromVideo(info.error()));
        return info->duration;
    }();
    if (!seconds && (seconds.error().isFinal() || cancel.load())) return cancel.load() ? failure(Kind::Cancelled) : seconds;
    if (seconds || !m_ffmpegConverter.isInstalled()) return seconds;
    qCCritical(lcFileAudioReader).noquote()
        << QStringLiteral("Library decoding failed for %1, falling back to ffmpeg: %2").arg(fileName(file), L10n::logText(seconds.error()));
    return probedDuration(checked.file->fd, file, cancel);
}

Result<double, FileAudioError> FileAudioReader::Roads::probedDuration(int fd, const std::filesystem::path& file,
                                                                      const std::atomic<bool>& cancel) const
{
    auto seconds = m_ffmpegConverter.duration(fd, file, cancel);
    if (!seconds) return unexpected(FileAudioError::fromFFmpeg(seconds.error()));
    if (!m_limits.acceptsSeconds(*seconds)) return failure(Kind::TooLong, QString::fromStdString(m_limits.maxDurationText()));
    return *seconds;
}

Result<std::vector<float>, FileAudioError> FileAudioReader::Roads::checkedSamples(const std::filesystem::path& file, const Checked& checked,
                                                                                  const MediaProgress& progress, const std::atomic<bool>& cancel) const
{
    const Road road = roadOf(checked.format);
    if (road == Road::ConverterOnly) {
        if (!m_ffmpegConverter.isInstalled()) return failure(Kind::RequiresFFmpeg, checked.extension.toUpper());
        return readViaFFmpeg(checked.file->fd, file, progress, cancel);
    }
    Result<std::vector<float>, FileAudioError> samples = [&]() -> Result<std::vector<float>, FileAudioError> {
        if (road == Road::Library) return readAudioFile(file, checked.file->fd, checked.bytes, m_limits, progress, cancel);
        // The road is the video one for MP3, M4A and FLAC too: only a video is called one.
        const bool video = checked.format == AudioFileFormat::Mp4 || checked.format == AudioFileFormat::Mov
                           || checked.format == AudioFileFormat::Ts;
        qCInfo(lcFileAudioReader).noquote() << (video ? QStringLiteral("Extracting audio from video: %1")
                                                      : QStringLiteral("Decoding audio with the FFmpeg libraries: %1"))
                                                   .arg(fileName(file));
        auto extracted = m_videoExtractor.extractSamples(checked.file->fd, file, progress, cancel);
        if (!extracted) return unexpected(FileAudioError::fromVideo(extracted.error()));
        return std::move(*extracted);
    }();
    // A cancelled read ends here: it never starts the converter.
    if (samples) return samples;
    if (samples.error().isCancelled() || cancel.load()) return failure(Kind::Cancelled);
    // A refusal of the bounds, or a file without sound, is no decoder's fault: ffmpeg would only
    // spend the time (and the disk) to come to the same end.
    if (samples.error().isFinal() || !m_ffmpegConverter.isInstalled()) return samples;
    qCCritical(lcFileAudioReader).noquote()
        << QStringLiteral("Library decoding failed for %1, falling back to ffmpeg: %2").arg(fileName(file), L10n::logText(samples.error()));
    auto converted = readViaFFmpeg(checked.file->fd, file, progress, cancel);
    // Where the libraries found no sound, a converter that makes none confirms them: their
    // failure stands, rather than an empty transcript of a file that holds something.
    if (converted && converted->empty()) return samples;
    return converted;
}

Result<std::vector<float>, FileAudioError> FileAudioReader::Roads::readViaFFmpeg(int fd, const std::filesystem::path& file, const MediaProgress& progress,
                                                                                 const std::atomic<bool>& cancel) const
{
    qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Reading %1 via ffmpeg").arg(fileName(file));
    MediaProgress converting;
    MediaProgress reading;
    if (progress) {
        converting = [&progress](double fraction) { progress(0.8 * fraction); };
        reading = [&progress](double fraction) { progress(0.8 + 0.2 * fraction); };
    }
    auto wav = m_ffmpegConverter.convertToWAV(fd, file, converting, cancel, m_limits.maxSamples);
    if (!wav) return unexpected(FileAudioError::fromFFmpeg(wav.error()));
    auto samples = [&]() -> Result<std::vector<float>, FileAudioError> {
        auto checked = check(*wav);
        if (!checked) return unexpected(checked.error());
        return readAudioFile(*wav, checked->file->fd, checked->bytes, m_limits, reading, cancel);
    }();
    std::error_code ignored;
    std::filesystem::remove(*wav, ignored);
    return samples;
}

namespace {

// Progress reports end for good when the caller's wait does: a job left behind at its deadline
// never calls back into a caller that has moved on (or is gone).
struct ProgressGate {
    std::mutex mutex;
    bool open = true;
    MediaProgress progress;

    static MediaProgress guarding(const std::shared_ptr<ProgressGate>& gate)
    {
        if (!gate->progress) return {};
        return [gate](double fraction) {
            const std::lock_guard lock(gate->mutex);
            if (gate->open) gate->progress(fraction);
        };
    }
    void close()
    {
        const std::lock_guard lock(mutex);
        open = false;
    }
};

// How a job is bounded: its total deadline from its start, how long it may go without progress,
// and how long a job told to stop has to come back.
struct JobBounds {
    std::chrono::milliseconds deadline;
    std::chrono::milliseconds stall;
    std::chrono::milliseconds stopWait;
};

using Lane = StuckFileSystems::Lane;

// Where a file's job runs, decided on the caller's thread from the mount table alone, before it
// is queued: in the answering lane when its file system is known to answer, else in the other;
// refused at once when its file system holds a stuck job, or when its lane has no place left.
struct Route {
    Lane lane = Lane::Unknown;
    std::optional<FileAudioError> refusal;
};

Route routeOf(const std::filesystem::path& file, const StuckFileSystems& stuck)
{
    const MountTable mounts = MountTable::current();
    const std::optional<MountTable::Mount> mount = mounts.mountOf(absoluteLexical(file));
    Route route{mount && stuck.answers(*mount) ? Lane::Answering : Lane::Unknown, std::nullopt};
    FileAudioError error;
    error.detail = folderShown(file, mounts, std::nullopt);
    if (mount && stuck.refuses(mount->device)) error.kind = Kind::FolderNotAnswering;
    else if (stuck.isFull(route.lane)) error.kind = Kind::TooManyStuck;
    else return route;
    route.refusal = std::move(error);
    return route;
}

// Whether the data folder answers a look within its bound. A plain function returning the look's
// task: the GCC 12 coroutine rule (README).
QCoro::Task<bool> answersOf(QCoro::Task<Result<bool, FolderNoAnswer>> look)
{
    co_return (co_await std::move(look)).has_value();
}
QCoro::Task<bool> dataFolderAnswers(FolderLookups& dataFolder)
{
    return answersOf(dataFolder.run([folder = QFile::encodeName(dataFolder.folder())] {
        struct stat info {};
        return ::stat(folder.constData(), &info) == 0;
    }));
}

// Runs `job` on `executor` with a cancel flag that `token` raises. Apart from the public
// operations because GCC 12 destroys a temporary of a co_await expression twice (a lambda holding
// a std::filesystem::path made a double free): the job is built outside any coroutine.
// The job's flag is raised by the caller's token, by the reader's teardown, by the deadline,
// which counts from the job's start, and by the watchdog, when the job's watch has seen no
// progress for the stall bound. A job so stopped has `stopWait` to come back: one busy on its own
// (a decoder on hostile input) does, and times out; one stuck in a call that never returns does
// not, and is left to its thread, its file system held as stuck until the call comes back and
// named in the message.
template <typename T>
QCoro::Task<Result<T, FileAudioError>> runCancellable(AbandonableExecutor& executor, std::function<Result<T, FileAudioError>()> job,
                                                      CancelFlag cancel, CancellationToken token, CancellationToken teardown,
                                                      JobBounds bounds, std::shared_ptr<MediaJobWatch> watch, std::filesystem::path file,
                                                      std::shared_ptr<FolderLookups> dataFolder)
{
    const auto submission = executor.submit(std::move(job));
    const CancelFlag timedOut;
    std::optional<MountTable::Mount> stuckIn;
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, [submission, watch, &stuckIn] {
        stuckIn = watch->abandon();
        submission.giveUp();
    });
    const auto stop = [cancel, &grace, stopWait = bounds.stopWait] {
        cancel.cancel();
        if (!grace.isActive()) grace.start(stopWait);
    };
    const auto timeUp = [cancel, timedOut, stop] {
        if (!cancel.isCancelled()) timedOut.cancel();
        stop();
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, timeUp);
    // Progress is looked at several times per stall bound; the bound counts from the last change.
    QTimer watchdog;
    watchdog.setInterval(std::clamp(bounds.stall / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(5000)));
    std::uint64_t lastBeats = 0;
    QElapsedTimer sinceProgress;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (const std::uint64_t beats = watch->beats(); beats != lastBeats) {
            lastBeats = beats;
            sinceProgress.start();
        } else if (sinceProgress.hasExpired(bounds.stall.count()) && !cancel.isCancelled()) {
            qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Reading a file made no progress for %1 s").arg(bounds.stall.count() / 1000.0);
            watchdog.stop();
            timeUp();
        }
    });
    const auto registration = token.onCancel(stop);
    const auto closing = teardown.onCancel([cancel] { cancel.cancel(); });
    const QFuture<void> started = submission.started();
    const QFuture<void> settled = submission.settled();
    co_await started;
    if (!cancel.isCancelled()) {
        timer.start(bounds.deadline);
        sinceProgress.start();
        watchdog.start();
    }
    co_await settled;
    watchdog.stop();
    timer.stop();
    grace.stop();
    auto result = submission.take();
    if (timedOut.isCancelled()) {
        qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Reading a file was stopped (deadline %1 s)%2")
                                                       .arg(bounds.deadline.count() / 1000.0)
                                                       .arg(stuckIn ? QStringLiteral(", left stuck") : QString());
        if (stuckIn) co_return folderFailure(Kind::TimedOut, file, stuckIn);
        if (watch->gaveUpOnAChild()) {
            auto looking = dataFolderAnswers(*dataFolder);
            if (!co_await std::move(looking)) co_return failure(Kind::TimedOut, QDir::toNativeSeparators(dataFolder->folder()));
        }
        co_return failure(Kind::TimedOut);
    }
    if (cancel.isCancelled() || !result) co_return failure(Kind::Cancelled);
    co_return std::move(*result);
}

// Makes a lane's job for one attempt: its watch, its cancel flag.
template <typename T>
using JobMaker = std::function<std::function<Result<T, FileAudioError>()>(std::shared_ptr<MediaJobWatch>, CancelFlag)>;

// The job as it runs on the worker: under its watch, which it leaves on return (releasing a file
// system held while it was stuck), however it returns. It runs only with a place in its lane:
// without one it is refused at once, holding no file system.
template <typename T, typename Job>
std::function<Result<T, FileAudioError>()> watched(std::shared_ptr<MediaJobWatch> watch, std::filesystem::path file, Job job)
{
    return [watch = std::move(watch), file = std::move(file), job = std::move(job)]() -> Result<T, FileAudioError> {
        struct Leaving {
            MediaJobWatch& watch;
            ~Leaving() { watch.finish(); }
        } leaving{*watch};
        if (!watch->begin()) return folderFailure(Kind::TooManyStuck, file);
        const MediaJobWatch::Scope scope(*watch);
        return job();
    };
}

// The job, in its route's lane; once more in the other lane when it met a file system not known
// to answer (through a link) on its way.
template <typename T>
QCoro::Task<Result<T, FileAudioError>> runRouted(AbandonableExecutor& answering, AbandonableExecutor& unknown,
                                                 std::shared_ptr<StuckFileSystems> stuck, std::filesystem::path file, JobMaker<T> make,
                                                 CancellationToken token, CancellationToken teardown, JobBounds bounds,
                                                 std::shared_ptr<ProgressGate> gate, std::shared_ptr<FolderLookups> dataFolder)
{
    Route route = routeOf(file, *stuck);
    std::optional<Result<T, FileAudioError>> result;
    while (!result) {
        if (route.refusal) {
            qCCritical(lcFileAudioReader).noquote() << QStringLiteral("Not reading a file: %1").arg(L10n::logText(*route.refusal));
            result = unexpected(std::move(*route.refusal));
            break;
        }
        const CancelFlag cancel;
        auto watch = std::make_shared<MediaJobWatch>(stuck, route.lane);
        std::function<Result<T, FileAudioError>()> job = make(watch, cancel);
        AbandonableExecutor& executor = route.lane == Lane::Answering ? answering : unknown;
        auto attempt = runCancellable<T>(executor, std::move(job), cancel, token, teardown, bounds, watch, file, dataFolder);
        auto attempted = co_await std::move(attempt);
        // After a teardown the executors may be gone.
        if (!watch->rerouted() || token.isCancelled() || teardown.isCancelled()) {
            result = std::move(attempted);
            break;
        }
        qCInfo(lcFileAudioReader).noquote() << QStringLiteral("Reading %1 in the lane of file systems not known to answer").arg(fileName(file));
        route.lane = Lane::Unknown;
        if (stuck->isFull(route.lane)) route.refusal = folderFailure(Kind::TooManyStuck, file, watch->rerouted()).error();
    }
    if (gate) gate->close();
    co_return std::move(*result);
}

}  // namespace

QCoro::Task<Result<double, FileAudioError>> FileAudioReader::duration(std::filesystem::path file, CancellationToken token)
{
    JobMaker<double> make = [roads = m_roads, file](std::shared_ptr<MediaJobWatch> watch, CancelFlag cancel) {
        return watched<double>(std::move(watch), file, [roads, file, cancel] { return roads->durationNow(file, cancel.raised()); });
    };
    return runRouted<double>(m_durationAnswering, m_durationUnknown, m_stuck, std::move(file), std::move(make), std::move(token),
                             m_teardown.token(), {m_limits.durationDeadline, m_limits.stallDeadline, m_limits.stopWait}, nullptr, m_dataFolder);
}

QCoro::Task<Result<std::vector<float>, FileAudioError>> FileAudioReader::readSamples(std::filesystem::path file, MediaProgress progress,
                                                                                     CancellationToken token)
{
    auto gate = std::make_shared<ProgressGate>();
    gate->progress = std::move(progress);
    JobMaker<std::vector<float>> make = [roads = m_roads, file, progress = ProgressGate::guarding(gate)](std::shared_ptr<MediaJobWatch> watch,
                                                                                                         CancelFlag cancel) {
        return watched<std::vector<float>>(std::move(watch), file, [roads, file, progress, cancel] {
            return roads->readSamplesNow(file, progress, cancel.raised());
        });
    };
    return runRouted<std::vector<float>>(m_readAnswering, m_readUnknown, m_stuck, std::move(file), std::move(make), std::move(token),
                                         m_teardown.token(), {m_limits.readDeadline, m_limits.stallDeadline, m_limits.stopWait}, gate,
                                         m_dataFolder);
}
