// What every benchmark needs: the process's CPU time, and the window on the offscreen
// platform unless another one is asked for.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace kestavon::bench {

inline double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Call before the QApplication is made.
inline void useOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace kestavon::bench
