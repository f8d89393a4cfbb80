#pragma once
// Processor time of this process (all its threads) and of its waited-for children, in
// milliseconds. On a shared machine the wall clock measures the neighbours' load as
// well; the processor time of the work itself is what the benchmarks compare.

#include <sys/resource.h>
#include <time.h>

inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

inline double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Wall and processor time of one piece of work.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};
