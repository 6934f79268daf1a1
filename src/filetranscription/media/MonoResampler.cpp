#include "filetranscription/media/MonoResampler.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int kTargetRate = 16000;
// Input frames per libswresample call: at the lowest accepted rate (4 kHz) a slice makes 32,768
// samples (128 KiB).
constexpr int kSliceFrames = 8192;
}

void MonoResampler::freeContext(SwrContext* context) { swr_free(&context); }

std::unique_ptr<MonoResampler> MonoResampler::create(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate,
                                                     DecodeBounds bounds)
{
    if (sampleRate <= 0 || layout.nb_channels <= 0 || format == AV_SAMPLE_FMT_NONE) return nullptr;
    std::unique_ptr<MonoResampler> resampler(new MonoResampler);
    // Decoders of some formats give no channel order; take the usual one for the count.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&resampler->m_layout, layout.nb_channels);
    else if (av_channel_layout_copy(&resampler->m_layout, &layout) < 0) return nullptr;
    resampler->m_format = format;
    resampler->m_sampleRate = sampleRate;
    resampler->m_bounds = bounds;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, kTargetRate, &resampler->m_layout, format, sampleRate, 0, nullptr) < 0)
        return nullptr;
    resampler->m_context.reset(context);
    // Scale the down-mix so that its weights add up to 1: equal channels keep their level (the
    // default mix adds two equal channels at -3 dB each, 1.41 times as loud, and clips at full scale).
    av_opt_set_double(context, "rematrix_maxval", 1.0, 0);
    if (swr_init(context) < 0) return nullptr;
    return resampler;
}

MonoResampler::~MonoResampler() { av_channel_layout_uninit(&m_layout); }

bool MonoResampler::accepts(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate) const
{
    if (format != m_format || sampleRate != m_sampleRate || layout.nb_channels != m_layout.nb_channels) return false;
    return layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_compare(&layout, &m_layout) == 0;
}

MonoResampler::Status MonoResampler::convert(const std::uint8_t* const* data, int frames, std::vector<float>& into)
{
    const bool planar = av_sample_fmt_is_planar(m_format) != 0;
    const int planes = planar ? m_layout.nb_channels : 1;
    const std::size_t frameBytes = static_cast<std::size_t>(av_get_bytes_per_sample(m_format)) * (planar ? 1 : m_layout.nb_channels);
    std::vector<const std::uint8_t*> in(static_cast<std::size_t>(planes));
    // One pass with no input drains the resampler.
    int done = 0;
    do {
        if (m_bounds.cancel && m_bounds.cancel->load()) return Status::Cancelled;
        const int slice = std::min(frames - done, kSliceFrames);
        const int capacity = swr_get_out_samples(m_context.get(), slice);
        if (capacity < 0) return Status::Failed;
        if (capacity > 0) {
            if (data)
                for (int p = 0; p < planes; ++p) in[static_cast<std::size_t>(p)] = data[p] + static_cast<std::size_t>(done) * frameBytes;
            const std::size_t start = into.size();
            if (!reserveWithin(into, start + static_cast<std::size_t>(capacity), m_bounds.maxSamples)) return Status::TooLong;
            into.resize(start + static_cast<std::size_t>(capacity));
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(into.data() + start)};
            const int made = swr_convert(m_context.get(), out, capacity, data ? in.data() : nullptr, slice);
            into.resize(start + static_cast<std::size_t>(std::max(made, 0)));
            if (made < 0) return Status::Failed;
        }
        done += slice;
    } while (done < frames);
    return Status::Converted;
}

MonoResampler::Status MonoResampler::finish(std::vector<float>& into) { return convert(nullptr, 0, into); }

bool MonoResampler::reserveWithin(std::vector<float>& into, std::size_t needed, std::size_t cap)
{
    if (needed > cap) return false;
    if (needed <= into.capacity()) return true;
    // Capacities stay at most a sixteenth of the cap, or are the cap itself: any growth then holds
    // at most cap + cap / 16 at once (the old array beside the new), never twice the cap.
    std::size_t next = std::max(needed, into.capacity() * 2);
    if (next > cap / 16) next = cap;
    into.reserve(next);
    return true;
}
