/*
 * Builds the tests' media files by running sox, ffmpeg and espeak-ng, and measures decoded
 * samples. One WAV made by sox is the source of the tone files, so the same expected start, end,
 * level and pitch hold for them. The measuring functions take 16 kHz mono samples and convert
 * between index and seconds by 16000.
 */
#include "MediaFixtures.h"

#include "platform/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace MediaFixtures {

TempFolder::TempFolder()
{
    // mkdtemp replaces the X's in the string's own buffer, so the pattern must be a writable
    // local. If it fails, m_path stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "parlanscribe-media-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

void runTool(const std::string& tool, const std::vector<std::string>& arguments)
{
    // A failed ASSERT returns from this function only: the caller goes on to its next command,
    // with the failure recorded.
    auto result = ProcessRunner::run(std::filesystem::path("/usr/bin") / tool, arguments);
    ASSERT_TRUE(result) << tool << ": " << result.error().detail;
    ASSERT_EQ(result->status, 0) << tool << " failed: " << result->standardError;
}

namespace {

void ffmpeg(std::vector<std::string> arguments)
{
    // These go ahead of the caller's arguments: -nostdin keeps ffmpeg from waiting on the
    // terminal, -y from refusing an existing output.
    arguments.insert(arguments.begin(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    runTool("ffmpeg", arguments);
}

}  // namespace

void makeAll(const std::filesystem::path& folder)
{
    const auto at = [&](const char* name) { return (folder / name).string(); };
    runTool("sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", at("silence.wav"), "trim", "0", "1"});
    runTool("sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", at("sine.wav"), "synth", "2", "sine", "1000", "vol", "0.5"});
    runTool("sox", {at("silence.wav"), at("sine.wav"), at("base.wav")});
    copyFile(folder / "base.wav", folder / "tone.wav");
    const std::string base = at("base.wav");
    // The maps take the picture from the generated input 0 and the sound from the WAV, input 1.
    // The final -t limits the output, whose codecs and name `withVideo` appends.
    const std::vector<std::string> video{"-f", "lavfi", "-i", "color=c=black:s=64x64:r=10:d=3", "-i", base, "-map", "0:v", "-map", "1:a", "-t", "3"};
    auto withVideo = [&](std::vector<std::string> tail) {
        std::vector<std::string> arguments = video;
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        ffmpeg(arguments);
    };
    ffmpeg({"-i", base, "-c:a", "libmp3lame", "-b:a", "128k", at("tone.mp3")});
    ffmpeg({"-i", base, "-c:a", "aac", "-b:a", "128k", at("tone.m4a")});
    ffmpeg({"-i", base, "-ar", "44100", "-c:a", "flac", at("tone.flac")});
    ffmpeg({"-i", base, "-c:a", "libvorbis", at("tone.ogg")});
    withVideo({"-c:v", "mpeg4", "-c:a", "aac", at("tone.mp4")});
    withVideo({"-c:v", "mpeg4", "-c:a", "alac", at("tone.mov")});
    withVideo({"-c:v", "mpeg4", "-c:a", "ac3", at("tone.mkv")});
    ffmpeg({"-i", base, "-c:a", "libopus", at("tone.webm")});
    withVideo({"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", at("tone.ts")});
    withVideo({"-c:v", "mpeg4", "-c:a", "aac", "-movflags", "+faststart", at("faststart.mp4")});
    ffmpeg({"-i", base, "-c:a", "eac3", at("eac3.mp4")});
    // The sound track starts 2 s into the film.
    for (const auto& [name, codecs] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"late.mp4", {"-c:v", "mpeg4", "-c:a", "aac"}}, {"late.ts", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}}}) {
        // -itsoffset applies to the input after it, so only the sound moves: 2 s plus its 3 s
        // fills the 5 s film.
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "color=c=black:s=64x64:r=10:d=5", "-itsoffset", "2", "-i", base,
                                           "-map", "0:v", "-map", "1:a"};
        arguments.insert(arguments.end(), codecs.begin(), codecs.end());
        arguments.push_back(at(name));
        ffmpeg(arguments);
    }
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:r=10:d=2", "-c:v", "mpeg4", "-an", at("noaudio.mp4")});
    runTool("espeak-ng", {"-w", at("speech.wav"), "Media files are read to sixteen kilohertz mono samples."});
    ffmpeg({"-i", at("speech.wav"), "-c:a", "libmp3lame", "-b:a", "64k", at("speech.mp3")});
}

FFmpegConverter::ToolSearch noTools(const std::filesystem::path& emptyFolder) { return {{emptyFolder}, ""}; }

void copyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

void truncateFile(const std::filesystem::path& file, double fraction)
{
    // The product is cut to whole bytes: 0.6 of 1001 bytes leaves 600.
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(std::filesystem::file_size(file) * fraction));
}

double firstLoud(std::span<const float> samples, float threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) return static_cast<double>(i) / 16000;
    return -1;
}

// Returns the end of the last loud sample, not its start: if index 47999 is loud, the result is
// 48000 / 16000 = 3.0. Counting `i` one above the index lets the unsigned loop stop at 0.
double lastLoud(std::span<const float> samples, float threshold)
{
    for (std::size_t i = samples.size(); i > 0; --i)
        if (std::fabs(samples[i - 1]) > threshold) return static_cast<double>(i) / 16000;
    return -1;
}

double rms(std::span<const float> samples, double from, double to)
{
    const std::size_t begin = static_cast<std::size_t>(from * 16000);
    // Only the end is clamped; a range starting past the samples then has end <= begin and gives
    // 0.
    const std::size_t end = std::min(samples.size(), static_cast<std::size_t>(to * 16000));
    if (end <= begin) return 0;
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

// A sine changes sign twice a cycle: 1 kHz over 1.2 to 2.8 s gives about 3200 changes, and 3200 /
// 2 / 1.6 = 1000. Zero counts as positive, so pure silence gives 0.
double frequency(std::span<const float> samples, double from, double to)
{
    const std::size_t begin = static_cast<std::size_t>(from * 16000);
    const std::size_t end = std::min(samples.size(), static_cast<std::size_t>(to * 16000));
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return end > begin ? crossings / 2.0 / (double(end - begin) / 16000) : 0;
}

}  // namespace MediaFixtures
