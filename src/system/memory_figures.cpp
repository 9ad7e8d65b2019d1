#include "system/memory_figures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The value of "Name:   1234 kB" in a /proc file of such lines, in bytes.
std::optional<std::int64_t> KilobyteField(const char* path, const char* name)
{
    std::FILE* file = std::fopen(path, "re");
    if (!file)
        return std::nullopt;
    std::optional<std::int64_t> value;
    char line[256];
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            long long kilobytes = 0;
            if (std::sscanf(line + length + 1, "%lld", &kilobytes) == 1 && kilobytes >= 0)
                value = static_cast<std::int64_t>(kilobytes) * 1024;
            break;
        }
    }
    std::fclose(file);
    return value;
}

}  // namespace

MemoryFigures ReadMemoryFigures()
{
    MemoryFigures figures;
    figures.availableBytes = KilobyteField("/proc/meminfo", "MemAvailable");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        figures.addressSpaceLimit = static_cast<std::int64_t>(limit.rlim_cur);
    figures.addressSpaceInUse = KilobyteField("/proc/self/status", "VmSize").value_or(0);
    // A thread's stack is as large as the stack limit says (8 MiB unless it is set otherwise).
    figures.threadStackBytes = std::int64_t{8} << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        figures.threadStackBytes = static_cast<std::int64_t>(limit.rlim_cur);
    return figures;
}

ProcessPeaks ReadProcessPeaks()
{
    return {KilobyteField("/proc/self/status", "VmPeak").value_or(0),
            KilobyteField("/proc/self/status", "VmHWM").value_or(0)};
}

}  // namespace platform
