/*
 * Transcodes the best audio stream of a media file to AAC in an M4A container. convert() makes a
 * pending file beside the destination, lets an Encoder fill it and commits it only after complete
 * success. Inside the Encoder, packets are read and decoded, the samples are converted to the
 * encoder's format and collected in a queue, and the queue is cut into encoder-sized frames whose
 * packets go to the muxer. At the end of the source each stage is drained in that same order. The
 * first failing step ends the export with its error kind.
 */
#include "platform/audio/M4AExport.h"

#include "base/EnglishMessages.h"
#include "platform/audio/LibavLog.h"
#include "base/AtomicFile.h"
#include "base/UniqueCPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace M4AExport {
namespace {

using Kind = M4AExportError::Kind;
constexpr std::int64_t kBitRate = 64000;  // per channel; speech needs no more

// The libraries' free functions take the address of a pointer so that they can null it; these
// wrappers give them the address of their own parameter, which fits them to UniqueCPtr's
// plain-pointer deleter.
void closeInput(AVFormatContext* context) { avformat_close_input(&context); }
void freeCodec(AVCodecContext* context) { avcodec_free_context(&context); }
void freeSwr(SwrContext* context) { swr_free(&context); }
void freeFrame(AVFrame* frame) { av_frame_free(&frame); }
void freePacket(AVPacket* packet) { av_packet_free(&packet); }
void closeOutput(AVFormatContext* context)
{
    // Freeing the context doesn't close its file. The file is still open here when a step failed
    // midway, and null once run() has closed it, so it is not closed twice.
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
}

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // The C library's texts of system errors, in English: these details are logged.
    const EnglishMessages english;
    av_strerror(code, text, sizeof text);
    return text;
}

Unexpected<M4AExportError> failure(Kind kind, std::string detail)
{
    return unexpected(M4AExportError{kind, std::move(detail)});
}

// Does one export: the drained codecs and the running timestamp are not reset, so convert() makes
// a new one for each call. openInput() must come before openOutput(), which takes the channels,
// rate and sample format from the opened decoder.
class Encoder {
public:
    Result<void, M4AExportError> run(const std::filesystem::path& source, const std::filesystem::path& target, const std::atomic<bool>& cancel)
    {
        if (auto opened = openInput(source); !opened) return opened;
        if (auto opened = openOutput(target); !opened) return opened;
        UniqueCPtr<AVPacket, freePacket> packet(av_packet_alloc());
        UniqueCPtr<AVFrame, freeFrame> frame(av_frame_alloc());
        if (!packet || !frame) return failure(Kind::WriteFailed, "out of memory");
        int code = 0;
        while ((code = av_read_frame(m_input.get(), packet.get())) >= 0) {
            // Checked once per packet read, of whichever stream, so a cancel takes effect within
            // one packet's work.
            if (cancel.load()) return failure(Kind::Cancelled, "cancelled");
            if (packet->stream_index == m_streamIndex) {
                if (auto decoded = decode(packet.get(), frame.get()); !decoded) return decoded;
            }
            av_packet_unref(packet.get());
        }
        // Reading ends with an error code in the normal case too. Only end-of-file counts as
        // complete; otherwise a source that breaks off with a read error would be exported as a
        // shorter recording.
        if (code != AVERROR_EOF) return failure(Kind::SourceInvalid, "reading the source failed: " + averror(code));
        // The drain must run in this order: decoder, converter, queue, encoder. Each stage may
        // still hold samples for the next one, and the encoder takes no more frames once it has
        // been flushed, so flushing it earlier would lose the end of the audio.
        if (auto decoded = decode(nullptr, frame.get()); !decoded) return decoded;
        if (auto flushed = convertAndQueue(nullptr, 0); !flushed) return flushed;
        if (auto drained = encodeQueued(true); !drained) return drained;
        if (auto finished = encodeFrame(nullptr); !finished) return finished;
        if (cancel.load()) return failure(Kind::Cancelled, "cancelled");
        // The trailer completes the container's index, without which the file can't be played, so
        // it has to be written while the file is still open.
        if ((code = av_write_trailer(m_output.get())) < 0) return failure(Kind::WriteFailed, "finishing the file failed: " + averror(code));
        // Closed here and not left to closeOutput(), because closing writes out what is still
        // buffered and can fail, for example on a full disk. It also nulls the pointer, which
        // tells closeOutput() that nothing is left to close.
        if ((code = avio_closep(&m_output->pb)) < 0) return failure(Kind::WriteFailed, "closing the file failed: " + averror(code));
        return {};
    }

private:
    Result<void, M4AExportError> openInput(const std::filesystem::path& source)
    {
        AVFormatContext* input = nullptr;
        int code = avformat_open_input(&input, source.c_str(), nullptr, nullptr);
        if (code < 0) return failure(Kind::SourceInvalid, "the source can't be opened: " + averror(code));
        // Ownership is taken only after success: avformat_open_input() frees the context itself
        // when it fails.
        m_input.reset(input);
        if ((code = avformat_find_stream_info(input, nullptr)) < 0) return failure(Kind::SourceInvalid, "the source can't be read: " + averror(code));
        const AVCodec* decoder = nullptr;
        // The two -1 mean no particular stream is wanted and none is related. The call also picks
        // the decoder for the stream it finds.
        m_streamIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (m_streamIndex < 0 || !decoder) return failure(Kind::SourceInvalid, "the source holds no audio");
        m_decoder.reset(avcodec_alloc_context3(decoder));
        if (!m_decoder) return failure(Kind::SourceInvalid, "out of memory");
        // The decoder needs the stream's parameters, including any codec setup data, before it is
        // opened.
        avcodec_parameters_to_context(m_decoder.get(), input->streams[m_streamIndex]->codecpar);
        if ((code = avcodec_open2(m_decoder.get(), decoder, nullptr)) < 0) return failure(Kind::SourceInvalid, "the source's audio can't be decoded: " + averror(code));
        // Some sources state only a channel count. The usual layout for that count is assumed (2
        // becomes stereo), so that the converter knows which channels it is mixing.
        if (m_decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_decoder->ch_layout, m_decoder->ch_layout.nb_channels);
        return {};
    }

    Result<void, M4AExportError> openOutput(const std::filesystem::path& target)
    {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return failure(Kind::EncoderFailed, "no AAC encoder");
        AVFormatContext* output = nullptr;
        // "ipod" is the M4A flavour of the MP4 muxer. The name given here is only the context's
        // label (the file is opened below, by its unnamed path): the muxer warns on a label that
        // doesn't end in .m4a.
        int code = avformat_alloc_output_context2(&output, nullptr, "ipod", "speech.m4a");
        if (code < 0 || !output) return failure(Kind::EncoderFailed, "no M4A container: " + averror(code));
        m_output.reset(output);

        m_encoder.reset(avcodec_alloc_context3(aac));
        if (!m_encoder) return failure(Kind::EncoderFailed, "out of memory");
        // Mono stays mono and anything above two channels is mixed down to stereo: a 6-channel
        // source gives 2 channels and 128000 bits per second.
        const int channels = std::clamp(m_decoder->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&m_encoder->ch_layout, channels);
        m_encoder->sample_rate = m_decoder->sample_rate;
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->bit_rate = kBitRate * channels;
        // One tick is one sample, which lets encodeQueued() use its sample count as the timestamp.
        m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
        // Such a container keeps the codec's setup data once in its header instead of in the
        // packets. The flag works only if it is set before the encoder is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((code = avcodec_open2(m_encoder.get(), aac, nullptr)) < 0) return failure(Kind::EncoderFailed, "the AAC encoder refused the format: " + averror(code));

        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream) return failure(Kind::EncoderFailed, "out of memory");
        stream->time_base = m_encoder->time_base;
        // Copied after opening, because the encoder creates its setup data only then and the
        // header written below needs it.
        avcodec_parameters_from_context(stream->codecpar, m_encoder.get());
        if ((code = avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE)) < 0) return failure(Kind::WriteFailed, "the file can't be created: " + averror(code));
        if ((code = avformat_write_header(output, nullptr)) < 0) return failure(Kind::WriteFailed, "writing the header failed: " + averror(code));

        SwrContext* swr = nullptr;
        // The rate is the same on both sides, so this changes only the sample format and the
        // channel layout.
        code = swr_alloc_set_opts2(&swr, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                                   &m_decoder->ch_layout, m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
        m_resampler.reset(swr);
        if (code < 0 || (code = swr_init(swr)) < 0) return failure(Kind::EncoderFailed, "no sample conversion: " + averror(code));
        // The size is only a starting capacity, as the queue grows when more is written. An
        // encoder that reports a frame size of 0 accepts any size, and 1024 is used.
        m_fifo.reset(av_audio_fifo_alloc(m_encoder->sample_fmt, channels, m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024));
        if (!m_fifo) return failure(Kind::EncoderFailed, "out of memory");
        return {};
    }

    // A null packet puts the decoder into draining, and the loop then collects the frames it still
    // held. Each call takes out every frame that is ready, so the decoder has room for the next
    // packet.
    Result<void, M4AExportError> decode(const AVPacket* packet, AVFrame* frame)
    {
        int code = avcodec_send_packet(m_decoder.get(), packet);
        if (code < 0 && code != AVERROR_EOF) return failure(Kind::SourceInvalid, "decoding failed: " + averror(code));
        while ((code = avcodec_receive_frame(m_decoder.get(), frame)) >= 0) {
            // extended_data reaches every channel's plane, while data has room for only the first
            // eight. The samples are copied into the queue, so the frame can be released right
            // after, before the result is looked at.
            auto queued = convertAndQueue(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            if (!queued) return queued;
            if (auto encoded = encodeQueued(false); !encoded) return encoded;
        }
        // EAGAIN means the decoder wants another packet, and end-of-file that it is drained; both
        // are the normal way out of the loop.
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) return failure(Kind::SourceInvalid, "decoding failed: " + averror(code));
        return {};
    }

    // Converts decoded samples (none: flushes the converter) into the encoder's format and queues them.
    Result<void, M4AExportError> convertAndQueue(const uint8_t** data, int count)
    {
        // An upper bound for this call's output, including samples the converter still holds. A
        // flush with nothing held gives 0 and ends here.
        const int capacity = swr_get_out_samples(m_resampler.get(), count);
        if (capacity <= 0) return {};
        uint8_t** converted = nullptr;
        if (av_samples_alloc_array_and_samples(&converted, nullptr, m_encoder->ch_layout.nb_channels, capacity, m_encoder->sample_fmt, 0) < 0)
            return failure(Kind::WriteFailed, "out of memory");
        const int made = swr_convert(m_resampler.get(), converted, capacity, data, count);
        // Carries a conversion error or, after the write, the queue's error to the one check below
        // the frees.
        int code = made;
        if (made > 0) code = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted), made);
        // All channels share the single block that the first pointer starts, so two frees release
        // everything: first the block, then the pointer array.
        av_freep(&converted[0]);
        av_freep(&converted);
        if (code < 0) return failure(Kind::WriteFailed, "sample conversion failed: " + averror(code));
        return {};
    }

    // Encodes every whole frame queued; with `final`, the last partial frame too.
    Result<void, M4AExportError> encodeQueued(bool final)
    {
        const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        // With a frame size of 1024 and 2500 samples queued, two frames are encoded and 452
        // samples wait for more. Only with `final` do those 452 go out as a short frame, which the
        // encoder accepts only as its last.
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (final && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(av_audio_fifo_size(m_fifo.get()), frameSize);
            UniqueCPtr<AVFrame, freeFrame> frame(av_frame_alloc());
            if (!frame) return failure(Kind::WriteFailed, "out of memory");
            frame->nb_samples = count;
            av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
            frame->format = m_encoder->sample_fmt;
            frame->sample_rate = m_encoder->sample_rate;
            // Allocates by the sample count, layout and format set above, so those must come
            // first.
            if (av_frame_get_buffer(frame.get(), 0) < 0) return failure(Kind::WriteFailed, "out of memory");
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
                return failure(Kind::WriteFailed, "sample queue failed");
            // Timestamps count the samples encoded so far (0, 1024, 2048 and so on) and ignore the
            // source's own, so gaps in the source's timestamps are not carried over.
            frame->pts = m_nextPts;
            m_nextPts += count;
            if (auto encoded = encodeFrame(frame.get()); !encoded) return encoded;
        }
        return {};
    }

    // Sends a frame (none: flushes the encoder) and writes every packet that comes out.
    Result<void, M4AExportError> encodeFrame(const AVFrame* frame)
    {
        int code = avcodec_send_frame(m_encoder.get(), frame);
        if (code < 0 && code != AVERROR_EOF) return failure(Kind::WriteFailed, "encoding failed: " + averror(code));
        UniqueCPtr<AVPacket, freePacket> packet(av_packet_alloc());
        if (!packet) return failure(Kind::WriteFailed, "out of memory");
        while ((code = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0) {
            packet->stream_index = 0;
            // The muxer may have replaced the requested time base when it wrote the header, so
            // timestamps are converted to the one the stream has now.
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_output->streams[0]->time_base);
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next round of the loop.
            code = av_interleaved_write_frame(m_output.get(), packet.get());
            if (code < 0) return failure(Kind::WriteFailed, "writing failed: " + averror(code));
        }
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) return failure(Kind::WriteFailed, "encoding failed: " + averror(code));
        return {};
    }

    // Member order matters: the output is closed before the encoder that feeds it goes.
    UniqueCPtr<AVFormatContext, closeInput> m_input;
    UniqueCPtr<AVCodecContext, freeCodec> m_decoder;
    UniqueCPtr<AVCodecContext, freeCodec> m_encoder;
    UniqueCPtr<SwrContext, freeSwr> m_resampler;
    UniqueCPtr<AVAudioFifo, av_audio_fifo_free> m_fifo;
    UniqueCPtr<AVFormatContext, closeOutput> m_output;
    int m_streamIndex = -1;
    std::int64_t m_nextPts = 0;
};

}  // namespace

Result<void, M4AExportError> convert(const std::filesystem::path& source, const std::filesystem::path& destination, const std::atomic<bool>& cancel)
{
    // Must come before the first library call, so that messages from opening the source already
    // reach the log.
    LibavLog::route();
    if (cancel.load()) return failure(Kind::Cancelled, "cancelled");
    // An unnamed file beside the destination until it is complete: a failure, a cancel or a
    // killed process leaves nothing there.
    Result<AtomicFile::Pending, std::string> pending = AtomicFile::Pending::create(destination, AtomicFile::Access::Shared);
    if (!pending) return failure(Kind::WriteFailed, "the file can't be created: " + pending.error());
    // The Encoder lives only inside this lambda, so on every path its input, codecs and output
    // file are closed before the pending file is committed or dropped.
    Result<void, M4AExportError> result = [&] {
        Encoder encoder;
        return encoder.run(source, pending->path(), cancel);
    }();
    if (!result) return result;
    // The last point at which a cancel counts; once the commit has succeeded, the export is
    // reported as done.
    if (cancel.load()) return failure(Kind::Cancelled, "cancelled");
    if (auto committed = pending->commit(); !committed)
        return failure(Kind::WriteFailed, "the file can't be put in place: " + committed.error());
    return {};
}

}  // namespace M4AExport
