// What the system lets this process use: the memory it says is available (MemAvailable of
// /proc/meminfo) and what is left of the process's address-space limit (RLIMIT_AS against the size of
// its mappings now). Read once, when asked; nothing is cached. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

struct MemoryFigures {
    std::optional<std::int64_t> availableBytes;     // MemAvailable; none when it cannot be read
    std::optional<std::int64_t> addressSpaceLimit;  // the soft RLIMIT_AS; none when unlimited
    std::int64_t addressSpaceInUse = 0;             // the process's mappings now
    std::int64_t threadStackBytes = 0;              // what each new thread maps for its stack
};

MemoryFigures ReadMemoryFigures();

// The largest address space the process has had mapped (VmPeak) and its largest resident size
// (VmHWM), 0 when they cannot be read.
struct ProcessPeaks {
    std::int64_t addressSpace = 0;
    std::int64_t resident = 0;
};
ProcessPeaks ReadProcessPeaks();

}  // namespace platform
