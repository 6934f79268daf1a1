#pragma once

#include <fstream>
#include <string>

// Whether a process id names a process that still runs. A zombie counts as ended: an orphan's stays
// until the system reaps it. Qt-free, for tests and benchmarks alike.
inline bool isRunning(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}
