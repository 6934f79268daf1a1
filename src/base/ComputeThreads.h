#pragma once

// How many threads the CPU-heavy engines use: recognition, the neural voice and the language
// model's server. All cores this process may run on but two, at least one. ggml's workers spin
// while they wait for each other, so beside other busy work a run on every core collapses (a
// descheduled worker stalls all the others); two cores left free keep it, and the desktop, going.
int computeThreads();

// The same policy for a given number of usable cores.
int computeThreadsFor(int cores);
