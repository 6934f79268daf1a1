#pragma once

// Qt Multimedia (its PulseAudio back end) holds two connections to the sound server for the
// process, one for the device lists and one for the streams: the first device lookup makes the
// one, the first stream's opening the other, and Qt makes each again three seconds after the
// server went away (once only: a server still away then is never reconnected, and every capture
// fails until the process starts again). Each waits on the server without a bound, on the thread
// that made it first, and is made again there, by that thread's event loop. Here both are made on
// a thread of their own that lives as long as the process, so the threads that must answer (the
// GUI thread above all) never wait on the server, and a capture thread, which ends, never takes
// the reconnection with it.
namespace SoundServerLink {

// Blocks the calling thread until Qt's first connection has been tried (made or refused),
// starting it on the link's thread at the first call. Never call it on the GUI thread.
void waitForFirstConnection();

}  // namespace SoundServerLink
