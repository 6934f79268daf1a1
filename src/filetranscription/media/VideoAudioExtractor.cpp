#include "filetranscription/media/VideoAudioExtractor.h"

#include "base/EnglishMessages.h"
#include "filetranscription/media/MonoResampler.h"
#include "filetranscription/media/StuckFileSystems.h"
#include "platform/audio/LibavLog.h"
#include "base/UniqueCPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

Q_LOGGING_CATEGORY(lcVideoAudioExtractor, "com.parlanscribe.VideoAudioExtractor")

namespace {

using Kind = VideoAudioError::Kind;
constexpr int kTargetRate = 16000;

void closeInput(AVFormatContext* context) { avformat_close_input(&context); }
void freeCodec(AVCodecContext* context) { avcodec_free_context(&context); }
void freeFrame(AVFrame* frame) { av_frame_free(&frame); }
void freePacket(AVPacket* packet) { av_packet_free(&packet); }

QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // The C library's texts of system errors, in English: these details are logged.
    const EnglishMessages english;
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

Unexpected<VideoAudioError> failure(Kind kind, QString detail = {}) { return unexpected(VideoAudioError{kind, std::move(detail)}); }

QString fileName(const std::filesystem::path& file) { return QString::fromStdString(file.filename().string()); }

struct Codec {
    QString name;
    bool accepted = false;
};

// The accepted set: AAC (and HE-AAC v1/v2), MP2, MP3, AC3, PCM, ALAC, FLAC, Opus. E-AC3 and DTS are
// named but refused; anything else is named by its stored four-character code.
Codec codecOf(const AVCodecParameters& parameters)
{
    switch (parameters.codec_id) {
    case AV_CODEC_ID_AAC:
        if (parameters.profile == FF_PROFILE_AAC_HE) return {QStringLiteral("HE-AAC"), true};
        if (parameters.profile == FF_PROFILE_AAC_HE_V2) return {QStringLiteral("HE-AAC v2"), true};
        return {QStringLiteral("AAC"), true};
    case AV_CODEC_ID_MP2: return {QStringLiteral("MP2"), true};
    case AV_CODEC_ID_MP3: return {QStringLiteral("MP3"), true};
    case AV_CODEC_ID_AC3: return {QStringLiteral("AC3 (Dolby Digital)"), true};
    case AV_CODEC_ID_EAC3: return {QStringLiteral("E-AC3 (Dolby Digital Plus)"), false};
    case AV_CODEC_ID_ALAC: return {QStringLiteral("ALAC"), true};
    case AV_CODEC_ID_FLAC: return {QStringLiteral("FLAC"), true};
    case AV_CODEC_ID_OPUS: return {QStringLiteral("Opus"), true};
    case AV_CODEC_ID_DTS: return {QStringLiteral("DTS"), false};
    default: break;
    }
    if (parameters.codec_id >= AV_CODEC_ID_FIRST_AUDIO && parameters.codec_id < AV_CODEC_ID_ADPCM_IMA_QT)
        return {QStringLiteral("PCM"), true};
    if (parameters.codec_tag != 0) {
        QString name;
        for (int shift = 0; shift < 32; shift += 8) name += QChar(static_cast<char16_t>((parameters.codec_tag >> shift) & 0xFF));
        return {name, false};
    }
    return {QString::fromUtf8(avcodec_get_name(parameters.codec_id)).toUpper(), false};
}

int interrupted(void* cancel) { return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0; }

// libavformat's reads and seeks, served by positioned reads of the checked descriptor: its own
// offset, so nothing else that reads the descriptor moves it.
struct DescriptorInput {
    int fd = -1;
    std::int64_t position = 0;
    const std::atomic<bool>* cancel = nullptr;

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto& input = *static_cast<DescriptorInput*>(opaque);
        if (input.cancel->load()) return AVERROR_EXIT;
        ssize_t count = 0;
        do count = ::pread(input.fd, buffer, static_cast<std::size_t>(size), static_cast<off_t>(input.position));
        while (count < 0 && errno == EINTR);
        if (count < 0) return AVERROR(errno);
        if (count == 0) return AVERROR_EOF;
        MediaJobWatch::beat();
        input.position += count;
        return static_cast<int>(count);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto& input = *static_cast<DescriptorInput*>(opaque);
        struct stat status {};
        if (whence & AVSEEK_SIZE) return ::fstat(input.fd, &status) == 0 ? status.st_size : AVERROR(errno);
        std::int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: base = input.position; break;
        case SEEK_END:
            if (::fstat(input.fd, &status) != 0) return AVERROR(errno);
            base = status.st_size;
            break;
        default: return AVERROR(EINVAL);
        }
        if (offset > std::numeric_limits<std::int64_t>::max() - base || base + offset < 0) return AVERROR(EINVAL);
        input.position = base + offset;
        return input.position;
    }
};

void freeIO(AVIOContext* io)
{
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
}

// A container may name further files (a QuickTime reference, a playlist): none is opened.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The container opened for reading through the checked descriptor, with its first sound stream.
// Destroyed in reverse: the container, then the I/O context it read through, then its input.
struct OpenedFile {
    std::unique_ptr<DescriptorInput> input;
    UniqueCPtr<AVIOContext, freeIO> io;
    UniqueCPtr<AVFormatContext, closeInput> format;
    AVStream* stream = nullptr;
};

Result<OpenedFile, VideoAudioError> openFile(int fd, const std::filesystem::path& file, QString openFailure, const std::atomic<bool>& cancel)
{
    constexpr int kBufferBytes = 1 << 16;
    OpenedFile opened;
    opened.input = std::make_unique<DescriptorInput>(DescriptorInput{fd, 0, &cancel});
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer) opened.io.reset(avio_alloc_context(buffer, kBufferBytes, 0, opened.input.get(), &DescriptorInput::read, nullptr, &DescriptorInput::seek));
    if (!opened.io) av_free(buffer);
    AVFormatContext* context = opened.io ? avformat_alloc_context() : nullptr;
    if (!context) return failure(Kind::ExtractionFailed, QStringLiteral("Out of memory"));
    context->pb = opened.io.get();
    context->io_open = &refuseOpen;
    // Probing and reading stop at the cancel flag, not only between packets.
    context->interrupt_callback = {&interrupted, const_cast<std::atomic<bool>*>(&cancel)};
    // The name only hints the format to the probe (as ".ts" does); nothing is opened by it.
    int code = avformat_open_input(&context, file.filename().c_str(), nullptr, nullptr);
    if (code >= 0) {
        opened.format.reset(context);
        code = avformat_find_stream_info(context, nullptr);
    }
    if (code == AVERROR_EXIT || cancel.load()) return failure(Kind::Cancelled);
    // Past av_max_alloc: the header asks for more than any real file needs.
    if (code == AVERROR(ENOMEM)) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Refusing %1: its header asks for too much memory").arg(fileName(file));
        return failure(Kind::OutOfMemory);
    }
    if (code < 0) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Cannot read audio tracks from %1: %2").arg(fileName(file), averror(code));
        return failure(Kind::ExtractionFailed, openFailure.isEmpty() ? averror(code) : openFailure);
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !opened.stream) opened.stream = context->streams[i];
        else context->streams[i]->discard = AVDISCARD_ALL;  // demux the sound track alone
    }
    if (!opened.stream) return failure(Kind::NoAudioTrack);
    // An MP4 or MOV sample table that claims more samples than av_max_alloc lets libavformat
    // index (80 million in a 7 KB file) leaves the track without an index, silently: it would
    // read as no sound. The table asked for more memory than a read may take.
    const bool quickTime = std::string_view(context->iformat->name).find("mov") != std::string_view::npos;
    if (quickTime && opened.stream->nb_frames > 0 && avformat_index_get_entries_count(opened.stream) == 0) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Refusing %1: its sample table could not be indexed").arg(fileName(file));
        return failure(Kind::OutOfMemory);
    }
    return opened;
}

// Seconds of the container (or else of the sound stream); none unless finite and above zero.
std::optional<double> durationOf(const OpenedFile& opened)
{
    double seconds = NAN;
    if (opened.format->duration != AV_NOPTS_VALUE && opened.format->duration > 0)
        seconds = static_cast<double>(opened.format->duration) / AV_TIME_BASE;
    else if (opened.stream->duration != AV_NOPTS_VALUE && opened.stream->duration > 0)
        seconds = static_cast<double>(opened.stream->duration) * av_q2d(opened.stream->time_base);
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

// The length a container claims, as far as it is believed. An MP3 stream is read frame by frame
// to its end, whatever its Xing or Info header says, so its header counts only as far as the
// file's size allows at the leanest rate (MediaLimits::plausibleSeconds): a header that claims
// ten hours for a minute of sound is a lie, and the length is unknown until read. Other
// containers index their samples, and their claims stand.
std::optional<double> believedDuration(const OpenedFile& opened)
{
    const auto seconds = durationOf(opened);
    if (!seconds || std::string_view(opened.format->iformat->name) != "mp3") return seconds;
    struct stat status {};
    if (::fstat(opened.input->fd, &status) != 0) return seconds;
    if (*seconds <= MediaLimits::plausibleSeconds(static_cast<std::uintmax_t>(status.st_size))) return seconds;
    qCWarning(lcVideoAudioExtractor).noquote() << QStringLiteral("Not believing the %1 s an MP3 header claims for %2 bytes").arg(*seconds).arg(status.st_size);
    return std::nullopt;
}

// The track's claims against the limits, before any decoding: its rate, and the container's length.
Result<void, VideoAudioError> refusal(const OpenedFile& opened, const MediaLimits& limits, const std::filesystem::path& file)
{
    const int rate = opened.stream->codecpar->sample_rate;
    if (rate > 0 && !limits.acceptsRate(rate)) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Refusing %1: sample rate %2 Hz").arg(fileName(file)).arg(rate);
        return failure(Kind::UnsupportedSampleRate, QString::number(rate));
    }
    if (const auto seconds = believedDuration(opened); seconds && !limits.acceptsSeconds(*seconds)) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Refusing %1: it claims %2 s").arg(fileName(file)).arg(*seconds);
        return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));
    }
    return {};
}

Unexpected<VideoAudioError> failureOf(MonoResampler::Status status, const MediaLimits& limits)
{
    if (status == MonoResampler::Status::Cancelled) return failure(Kind::Cancelled);
    if (status == MonoResampler::Status::TooLong) return failure(Kind::TooLong, QString::fromStdString(limits.maxDurationText()));
    return failure(Kind::ExtractionFailed, QStringLiteral("Resampling failed"));
}

class Decoder {
public:
    // `timeBase` of the stream's timestamps; `start`: the container's start in seconds, when known.
    Decoder(const AVCodecParameters& parameters, AVRational timeBase, std::optional<double> start, std::vector<float>& samples,
            const MediaLimits& limits, const std::atomic<bool>& cancel)
        : m_parameters(parameters), m_timeBase(timeBase), m_start(start), m_samples(samples), m_limits(limits), m_cancel(cancel)
    {
    }

    Result<void, VideoAudioError> open()
    {
        const AVCodec* codec = avcodec_find_decoder(m_parameters.codec_id);
        if (!codec) return failure(Kind::ExtractionFailed, QStringLiteral("No decoder for %1").arg(avcodec_get_name(m_parameters.codec_id)));
        m_context.reset(avcodec_alloc_context3(codec));
        m_frame.reset(av_frame_alloc());
        if (!m_context || !m_frame) return failure(Kind::ExtractionFailed, QStringLiteral("Out of memory"));
        avcodec_parameters_to_context(m_context.get(), &m_parameters);
        // Threads help the long video codecs, not these; one keeps a busy machine fair.
        m_context->thread_count = 1;
        if (const int code = avcodec_open2(m_context.get(), codec, nullptr); code < 0)
            return failure(Kind::ExtractionFailed, QStringLiteral("Cannot open the decoder: %1").arg(averror(code)));
        return {};
    }

    // Decodes one packet (none: drains the decoder). A damaged packet is skipped, as ffmpeg does.
    Result<void, VideoAudioError> decode(const AVPacket* packet)
    {
        int code = avcodec_send_packet(m_context.get(), packet);
        if (code < 0 && code != AVERROR_EOF) {
            if (code == AVERROR_INVALIDDATA) {
                ++m_damagedPackets;
                return {};
            }
            return failure(Kind::ExtractionFailed, QStringLiteral("Decoding failed: %1").arg(averror(code)));
        }
        while ((code = avcodec_receive_frame(m_context.get(), m_frame.get())) >= 0) {
            auto converted = convert(*m_frame);
            av_frame_unref(m_frame.get());
            if (!converted) return converted;
        }
        if (code == AVERROR_INVALIDDATA) {
            ++m_damagedPackets;
            return {};
        }
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return failure(Kind::ExtractionFailed, QStringLiteral("Decoding failed: %1").arg(averror(code)));
        return {};
    }

    Result<void, VideoAudioError> finish()
    {
        if (auto drained = decode(nullptr); !drained) return drained;
        if (m_resampler) {
            if (const auto status = m_resampler->finish(m_samples); status != MonoResampler::Status::Converted) return failureOf(status, m_limits);
        }
        m_resampler.reset();
        return {};
    }

    int damagedPackets() const { return m_damagedPackets; }
    bool decodedAny() const { return m_decodedFrames > 0; }

private:
    Result<void, VideoAudioError> convert(const AVFrame& frame)
    {
        const auto format = static_cast<AVSampleFormat>(frame.format);
        // A stream may change its layout or rate midway (HE-AAC signalling, joined broadcasts):
        // drain the old resampler into the result before making the next.
        if (m_resampler && !m_resampler->accepts(frame.ch_layout, format, frame.sample_rate)) {
            if (const auto status = m_resampler->finish(m_samples); status != MonoResampler::Status::Converted) return failureOf(status, m_limits);
            m_resampler.reset();
        }
        // The decoder's rate may differ from the one the container declared.
        if (!m_limits.acceptsRate(frame.sample_rate)) return failure(Kind::UnsupportedSampleRate, QString::number(frame.sample_rate));
        if (m_decodedFrames == 0 && !padLeadingGap(frame)) return failureOf(MonoResampler::Status::TooLong, m_limits);
        if (!m_resampler) {
            m_resampler = MonoResampler::create(frame.ch_layout, format, frame.sample_rate, {m_limits.maxSamples, &m_cancel});
            if (!m_resampler) return failure(Kind::ExtractionFailed, QStringLiteral("Cannot resample %1 Hz audio").arg(frame.sample_rate));
        }
        if (const auto status = m_resampler->convert(frame.extended_data, frame.nb_samples, m_samples); status != MonoResampler::Status::Converted)
            return failureOf(status, m_limits);
        ++m_decodedFrames;
        return {};
    }

    // A sound track that starts after the film does (a late recording, a cut broadcast) begins
    // with that much silence, so that the transcript's times are the film's times.
    // False when the silence would pass the sample cap.
    bool padLeadingGap(const AVFrame& frame)
    {
        if (!m_start || frame.best_effort_timestamp == AV_NOPTS_VALUE) return true;
        const double gap = static_cast<double>(frame.best_effort_timestamp) * av_q2d(m_timeBase) - *m_start;
        // Beyond this the timestamps are broken rather than late.
        constexpr double kMaxGap = 600;
        if (!(gap * kTargetRate >= 1 && gap <= kMaxGap)) return true;
        const auto silence = static_cast<std::size_t>(gap * kTargetRate + 0.5);
        if (!MonoResampler::reserveWithin(m_samples, m_samples.size() + silence, m_limits.maxSamples)) return false;
        m_samples.insert(m_samples.end(), silence, 0.0f);
        return true;
    }

    const AVCodecParameters& m_parameters;
    AVRational m_timeBase;
    std::optional<double> m_start;
    std::vector<float>& m_samples;
    const MediaLimits& m_limits;
    const std::atomic<bool>& m_cancel;
    UniqueCPtr<AVCodecContext, freeCodec> m_context;
    UniqueCPtr<AVFrame, freeFrame> m_frame;
    std::unique_ptr<MonoResampler> m_resampler;
    int m_damagedPackets = 0;
    long m_decodedFrames = 0;
};

}  // namespace

VideoAudioExtractor::VideoAudioExtractor(MediaLimits limits) : m_limits(limits)
{
    LibavLog::route();
    av_max_alloc(m_limits.maxLibraryAllocation);
}

Result<AudioTrackInfo, VideoAudioError> VideoAudioExtractor::audioTrackInfo(int fd, const std::filesystem::path& file,
                                                                            const std::atomic<bool>& cancel) const
{
    auto opened = openFile(fd, file, QStringLiteral("Cannot read video file. The container or codec may not be supported."), cancel);
    if (!opened) return unexpected(opened.error());
    const AVCodecParameters& parameters = *opened->stream->codecpar;
    const Codec codec = codecOf(parameters);
    if (!codec.accepted) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Unsupported codec in video: %1 (%2)").arg(codec.name, avcodec_get_name(parameters.codec_id));
        return failure(Kind::UnsupportedCodec, codec.name);
    }
    if (auto refused = refusal(*opened, m_limits, file); !refused) return unexpected(refused.error());
    const auto seconds = durationOf(*opened);
    if (!seconds) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Invalid duration in %1").arg(fileName(file));
        return failure(Kind::ExtractionFailed, QStringLiteral("Cannot determine media duration."));
    }
    AudioTrackInfo info;
    // A claim past belief: unknown, as a stream that does not say.
    info.duration = believedDuration(*opened).value_or(std::numeric_limits<double>::infinity());
    info.sampleRate = parameters.sample_rate > 0 ? parameters.sample_rate : 44100;
    info.channelCount = parameters.ch_layout.nb_channels > 0 ? parameters.ch_layout.nb_channels : 2;
    info.codecName = codec.name;
    return info;
}

Result<std::vector<float>, VideoAudioError> VideoAudioExtractor::extractSamples(int fd, const std::filesystem::path& file,
                                                                                const MediaProgress& progress, const std::atomic<bool>& cancel) const
{
    if (cancel.load()) return failure(Kind::Cancelled);
    auto opened = openFile(fd, file, {}, cancel);
    if (!opened) return unexpected(opened.error());
    const AVCodecParameters& parameters = *opened->stream->codecpar;
    const Codec codec = codecOf(parameters);
    qCInfo(lcVideoAudioExtractor).noquote() << QStringLiteral("Audio codec: %1 (%2)").arg(codec.name, avcodec_get_name(parameters.codec_id));
    if (!codec.accepted) {
        qCCritical(lcVideoAudioExtractor).noquote() << QStringLiteral("Unsupported codec: %1").arg(codec.name);
        return failure(Kind::UnsupportedCodec, codec.name);
    }
    if (auto refused = refusal(*opened, m_limits, file); !refused) return unexpected(refused.error());
    const auto seconds = believedDuration(*opened);
    qCInfo(lcVideoAudioExtractor).noquote() << QStringLiteral("Video duration: %1")
                                                   .arg(seconds ? QString::number(*seconds, 'f', 1) + QLatin1Char('s') : QStringLiteral("unknown"));

    std::vector<float> samples;
    // Reserved from the duration only as far as the file's size makes it plausible.
    struct stat status {};
    if (seconds && ::fstat(fd, &status) == 0)
        MonoResampler::reserveWithin(samples,
                                     std::min(static_cast<std::size_t>(*seconds * kTargetRate),
                                              m_limits.plausibleSamples(static_cast<std::uintmax_t>(status.st_size))),
                                     m_limits.maxSamples);
    std::optional<double> start;
    if (opened->format->start_time != AV_NOPTS_VALUE) start = static_cast<double>(opened->format->start_time) / AV_TIME_BASE;
    Decoder decoder(parameters, opened->stream->time_base, start, samples, m_limits, cancel);
    if (auto decoderOpened = decoder.open(); !decoderOpened) return unexpected(decoderOpened.error());

    UniqueCPtr<AVPacket, freePacket> packet(av_packet_alloc());
    if (!packet) return failure(Kind::ExtractionFailed, QStringLiteral("Out of memory"));
    const int streamIndex = opened->stream->index;
    // Reported when it has moved by a thousandth: a film has hundreds of thousands of packets.
    double reported = -1;
    int code = 0;
    while ((code = av_read_frame(opened->format.get(), packet.get())) >= 0) {
        if (cancel.load()) return failure(Kind::Cancelled);
        if (packet->stream_index == streamIndex) {
            auto decoded = decoder.decode(packet.get());
            av_packet_unref(packet.get());
            if (!decoded) return unexpected(decoded.error());
            if (progress && seconds) {
                const double fraction = std::min(1.0, static_cast<double>(samples.size()) / kTargetRate / *seconds);
                if (fraction - reported >= 0.001) {
                    reported = fraction;
                    progress(fraction);
                }
            }
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (code == AVERROR_EXIT || cancel.load()) return failure(Kind::Cancelled);
    if (code != AVERROR_EOF) {
        // A cut-off or damaged end: keep what was decoded, as ffmpeg does; nothing decoded is a failure.
        qCWarning(lcVideoAudioExtractor).noquote() << QStringLiteral("Reading %1 stopped early: %2").arg(fileName(file), averror(code));
        if (!decoder.decodedAny()) return failure(Kind::ExtractionFailed, averror(code));
    }
    if (auto finished = decoder.finish(); !finished) return unexpected(finished.error());
    if (cancel.load()) return failure(Kind::Cancelled);
    if (!decoder.decodedAny()) return failure(Kind::ExtractionFailed, QStringLiteral("The sound track holds no decodable audio"));
    if (decoder.damagedPackets() > 0)
        qCWarning(lcVideoAudioExtractor).noquote() << QStringLiteral("Skipped %1 damaged packets in %2").arg(decoder.damagedPackets()).arg(fileName(file));
    qCInfo(lcVideoAudioExtractor).noquote() << QStringLiteral("Extracted %1 samples from %2").arg(samples.size()).arg(fileName(file));
    if (progress) progress(1.0);
    return samples;
}

bool VideoAudioExtractor::recognisesContent(int fd)
{
    // What libavformat probes with before it gives up on a format.
    constexpr std::size_t kProbeBytes = 1 << 20;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size <= 0) return false;
    const std::size_t size = std::min<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size), kProbeBytes);
    std::vector<unsigned char> bytes(size + AVPROBE_PADDING_SIZE, 0);
    std::size_t count = 0;
    while (count < size) {
        const ssize_t n = ::pread(fd, bytes.data() + count, size - count, static_cast<off_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
    }
    if (count == 0) return false;
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = bytes.data();
    probe.buf_size = static_cast<int>(count);
    int score = 0;
    return av_probe_input_format3(&probe, 1, &score) != nullptr && score > AVPROBE_SCORE_RETRY;
}
