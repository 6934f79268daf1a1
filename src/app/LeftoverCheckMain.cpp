// Checks the leftover temporaries of earlier runs for LeftoverSweep, in a process of its own: on a
// share that does not answer it is this small program that is left waiting, not the application.
// Reads entries of the record from its standard input, each ended by a NUL, and answers each with
// its outcome's value as one digit; ends at the end of its input.
#include "base/TemporaryRecord.h"

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    std::string entry;
    while (std::getline(std::cin, entry, '\0')) {
        const auto outcome = AtomicFile::TemporaryRecord::check(entry);
        if (std::printf("%d", static_cast<int>(outcome)) != 1 || std::fflush(stdout) != 0) return 1;
    }
    return 0;
}
