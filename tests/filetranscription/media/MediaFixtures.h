#pragma once

#include "filetranscription/media/FFmpegConverter.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Media files made at test time from one known signal: 1 s of silence, then a 1 kHz sine of
// amplitude 0.5 up to the end at 3 s (48 kHz mono, so that
// every road's down-mix leaves it as it is), so a decoded file shows where its sound
// starts and ends, its level and its pitch.
namespace MediaFixtures {

inline constexpr double kToneStart = 1.0;
inline constexpr double kLength = 3.0;
inline constexpr double kToneAmplitude = 0.5;
inline constexpr double kToneFrequency = 1000;

// A new empty folder, removed with its contents when the value goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs a tool with an argument vector; fails the calling test when it exits non-zero.
void runTool(const std::string& tool, const std::vector<std::string>& arguments);

// base.wav (sox) and the tone in every accepted format: tone.<ext> for wav, mp3, m4a, flac
// (44.1 kHz), ogg, mp4, mov, mkv, webm, ts, and extras: noaudio.mp4, eac3.mp4, faststart.mp4,
// late.mp4 and late.ts (the sound starting 2 s into the film),
// speech.wav and speech.mp3 (espeak-ng).
void makeAll(const std::filesystem::path& folder);

// A converter that finds no tools, and one that finds only the named tools of /usr/bin.
FFmpegConverter::ToolSearch noTools(const std::filesystem::path& emptyFolder);

void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
void truncateFile(const std::filesystem::path& file, double fraction);

// Signal measures over 16 kHz samples.
double firstLoud(std::span<const float> samples, float threshold = 0.1f);  // seconds, or -1
double lastLoud(std::span<const float> samples, float threshold = 0.1f);   // seconds, or -1
double rms(std::span<const float> samples, double from, double to);
double frequency(std::span<const float> samples, double from, double to);  // from zero crossings

}  // namespace MediaFixtures
