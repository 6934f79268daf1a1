#pragma once

// The FFmpeg libraries (libavformat, libavcodec, libswresample) write their own warnings and
// errors straight to stderr, without a category. route() sends their warnings and errors to the
// log under "com.parlanscribe.libav" instead and drops their chatter below that. Process-wide;
// called before the libraries are first used (more calls change nothing). Thread-safe.
namespace LibavLog {

void route();

}  // namespace LibavLog
