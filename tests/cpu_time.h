// The processor time the calling thread spends in a call. Unlike the wall clock it does not grow
// while other processes keep every core busy, so a bound on it ("a hostile file fails fast") holds
// on a loaded machine as well as on an idle one. Sanitizer builds make every call several times
// slower; kCpuSlowdown is the factor their bounds allow for.
#pragma once

#include <time.h>

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kCpuSlowdown = 10.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr double kCpuSlowdown = 10.0;
#else
inline constexpr double kCpuSlowdown = 1.0;
#endif
#else
inline constexpr double kCpuSlowdown = 1.0;
#endif

inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Call>
double CpuSecondsFor(Call&& call)
{
    const double start = ThreadCpuSeconds();
    call();
    return ThreadCpuSeconds() - start;
}

}  // namespace test_support
