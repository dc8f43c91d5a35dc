#pragma once

#include <fstream>
#include <string>

namespace varnholt::test {

// A memory figure of this process in bytes from /proc/self/status ("VmRSS:", "VmHWM:"); 0 where
// there is no such file.
inline long long proc_status_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    }
    return 0;
}

// Starts a new peak ("VmHWM:") from the present resident size; false where that is not possible.
inline bool reset_peak_rss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

} // namespace varnholt::test
