// How much resident memory one call needs at its peak, measured in a forked copy of the test so
// that nothing the test did before counts: the copy resets its peak, makes the call and reports the
// peak above what it held before.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "cpu_time.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace test_support {

inline long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

struct PeakOfCall {
    bool succeeded = false;
    std::int64_t peakBytes = 0;  // above the resident size before the call
    double cpuSeconds = 0;       // processor time of the call (see cpu_time.h)
};

// nullopt when the copy could not be made or did not report (it crashed, for one).
template <typename Call>
std::optional<PeakOfCall> MeasurePeak(Call&& call)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        close(pipe_ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS");
        const double started = ThreadCpuSeconds();
        const bool succeeded = call();
        const long long microseconds = static_cast<long long>((ThreadCpuSeconds() - started) * 1e6);
        const long peak = StatusKilobytes("VmHWM");
        const long long report[3] = {succeeded ? 1 : 0, (peak - before) * 1024LL, microseconds};
        const bool written = write(pipe_ends[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
        _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    long long report[3] = {};
    const bool read_all = read(pipe_ends[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return PeakOfCall{report[0] != 0, report[1], static_cast<double>(report[2]) * 1e-6};
}

}  // namespace test_support
