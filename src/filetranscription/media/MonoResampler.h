#pragma once

#include "filetranscription/media/MediaLimits.h"
#include "base/UniqueCPtr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

// Brings decoded audio of any layout, sample format and rate to 16 kHz mono float (libswresample,
// its default down-mix). The resampler holds back the last few milliseconds of its input until
// finish(), so every read must end with it or the tail of the file is lost.
//
// Input is converted in slices of a few thousand frames, so the output array grows by small
// steps whatever the rate ratio; before each slice the bounds' cancel flag and sample cap are
// checked, and the array's capacity never passes the cap (see reserveWithin).
class MonoResampler final {
public:
    enum class Status {
        Converted,
        Failed,     // libswresample failed
        Cancelled,  // the cancel flag was raised; what came before stays in the array
        TooLong,    // the next slice could pass the cap; the array never holds more than the cap
    };

    static std::unique_ptr<MonoResampler> create(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate,
                                                 DecodeBounds bounds = {});
    ~MonoResampler();

    bool accepts(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate) const;
    // Appends the samples converted from `frames` input frames.
    [[nodiscard]] Status convert(const std::uint8_t* const* data, int frames, std::vector<float>& into);
    // Appends what the resampler still holds. The resampler can't be used afterwards.
    [[nodiscard]] Status finish(std::vector<float>& into);

    // Makes room for `needed` samples in `into` without its capacity ever passing `cap`; false
    // (and nothing allocated) when `needed` passes it. Up to a sixteenth of the cap the array
    // doubles; past it, it takes the whole cap at once. So no growth holds more than cap + cap/16
    // (the old array beside the new), whatever the header claimed or the reservation it began
    // with (which goes through here too); a reservation's untouched pages cost address space, not
    // memory.
    static bool reserveWithin(std::vector<float>& into, std::size_t needed, std::size_t cap);

private:
    MonoResampler() = default;
    static void freeContext(SwrContext* context);
    UniqueCPtr<SwrContext, freeContext> m_context;
    AVChannelLayout m_layout{};
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_sampleRate = 0;
    DecodeBounds m_bounds;
};
