// Checks one leftover temporary of an earlier run for LeftoverSweep, in a process of its own: on a
// share that does not answer it is this small program that is left waiting, not the application.
// Takes one entry of the record as its argument; answers the outcome's value as one digit.
#include "base/TemporaryRecord.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: parlanscribe-leftover-check <record entry>\n", stderr);
        return 2;
    }
    const auto outcome = AtomicFile::TemporaryRecord::check(argv[1]);
    return std::printf("%d", static_cast<int>(outcome)) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
