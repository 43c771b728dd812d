// A firmware update by kestavon-cli, for the benchmarks that compare it with the window: the
// same image, rate and paced zeko-sim board, the command line started as a process of its
// own. Reports the time from start to end of the process (start-up included) against the
// wire-time bound, and the CPU time the process used.
#pragma once

#include "SimProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace kestavon::bench {

inline double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `image` is what the board must store, `hexText` the file that carries it, `boundSeconds`
// the wire-time bound of the update at `rate`.
inline bool runCliUpdate(const QByteArray& image, const QByteArray& hexText, int rate,
                         double boundSeconds) {
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("image.h86");
    const QString imagePath = dir.filePath("stored.bin");
    const QString ini = dir.filePath("Kestavon.conf");
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        f.write(hexText);
    }
    test::SimProcess sim(ZEKO_SIM_PATH,
                         {"--quiet", "--pace", "--settings", ini, "--com", "1", "--device", "1",
                          "--update", QString::number(rate), "--image", imagePath});
    QProcess cli;
    const double cpu0 = childCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    cli.start(KESTAVON_CLI_PATH, {"--settings", ini, "--port", "1", "--device", "1", "--baud",
                                  QString::number(rate), "update", hexPath});
    const bool finished = cli.waitForFinished(-1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = childCpuSeconds() - cpu0;
    sim.waitForLine("COM1 image " + imagePath, 10000);
    QFile stored(imagePath);
    const bool same = stored.open(QIODevice::ReadOnly) && stored.readAll() == image;
    const bool ok = finished && cli.exitCode() == 0;
    std::printf("  kestavon-cli (start-up included): %.3f s, wire ratio %.4f, CPU %.3f s "
                "(%.2f %% of the transfer)%s%s\n",
                seconds, seconds / boundSeconds, cpu, 100.0 * cpu / seconds,
                same ? "" : ", IMAGE DIFFERS", ok ? "" : ", exit status not 0");
    return same && ok;
}

} // namespace kestavon::bench
