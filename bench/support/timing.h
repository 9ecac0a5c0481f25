#pragma once
// What the benchmarks share for timing: one call's milliseconds, and the
// best of several calls.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

namespace bench_support {

// Milliseconds that one call of `f` takes.
inline double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Best of `runs` calls of `f`, in milliseconds.
inline double best(int runs, const std::function<void()>& f)
{
    double least = 1e300;
    for (int i = 0; i < runs; ++i) least = std::min(least, elapsedMs(f));
    return least;
}

}  // namespace bench_support
