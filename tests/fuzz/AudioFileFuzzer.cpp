// Audio and video files through the media file reader the program uses for file transcription
// (libsndfile and the FFmpeg libraries, bounded by MediaLimits), and through the speech model's
// two readers (our RIFF walker and libsndfile with resampling).
#include "filetranscription/media/FileAudioReader.h"
#include "modelsupport/AudioFileLoader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The reader chooses its road by extension: take the one the content's signature suggests, so
// that every seed reaches the decoder it was written for.
const char* extensionFor(std::string_view bytes)
{
    auto startsWith = [&](std::string_view magic, std::size_t at = 0) { return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic; };
    if (startsWith("fLaC")) return ".flac";
    if (startsWith("OggS")) return ".ogg";
    if (startsWith("ID3") || (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0xFF)) return ".mp3";
    if (startsWith("\x47")) return ".ts";
    if (startsWith("ftypqt", 4)) return ".mov";
    if (startsWith("ftypM4A", 4)) return ".m4a";
    if (startsWith("ftyp", 4) || startsWith("moov", 4) || startsWith("mdat", 4) || startsWith("wide", 4)) return ".mp4";
    return ".wav";
}

FileAudioReader& reader()
{
    // No tools: the fuzzer never starts ffmpeg. The program's own limits: they must hold a
    // hostile input inside the fuzzer's memory limit as they hold it inside the user's memory.
    static FileAudioReader instance{FFmpegConverter({{}, ""})};
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/audio-fuzzer-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = folder + "/input" + extensionFor(bytes);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::atomic<bool> notCancelled{false};
    (void)reader().durationNow(path, notCancelled);
    (void)reader().readSamplesNow(path, {}, notCancelled);
    (void)AudioFileLoader::loadWAV(path);
    (void)AudioFileLoader::load(path, 16000);
    ::unlink(path.c_str());
    return 0;
}
