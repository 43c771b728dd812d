// What every benchmark needs: the process's CPU time, a timed run with its report against
// the wire-time bound, and the window on the offscreen platform unless another one is asked
// for.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace kestavon::bench {

inline double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One run: its time, the CPU time it took, whether it did what it should.
struct Measure {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

inline Measure timed(const std::function<bool()>& run) {
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    Measure m;
    m.ok = run();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.cpu = cpuSeconds() - cpu0;
    return m;
}

inline void report(const char* what, const Measure& m, double bound) {
    std::printf("  %-12s %8.3f s, wire bound %8.3f s, ratio %.4f, CPU %.3f s (%.2f %%)%s\n", what,
                m.seconds, bound, m.seconds / bound, m.cpu, 100.0 * m.cpu / m.seconds,
                m.ok ? "" : ", FAILED");
}

// Call before the QApplication is made.
inline void useOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace kestavon::bench
