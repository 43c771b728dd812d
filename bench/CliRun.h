// A firmware update by kestavon-cli, for the benchmarks that compare it with the window: the
// same image, rate and paced zeko-sim board, the command line started as a process of its
// own. Reports the time from start to end of the process (start-up included) against the
// wire-time bound, and the CPU time the process used.
#pragma once

#include "IntelHex.h"
#include "SimProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace kestavon::bench {

inline double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The wire-time bound of an update: every byte both ways back to back at the line rate, 11
// bits a byte; two 9-byte safety lines, 5 bytes around each record's data and the end
// record, one acknowledgement a line.
inline double updateWireBound(size_t imageBytes, int rate, int bytesPerRecord) {
    const auto records = static_cast<long>((imageBytes + static_cast<size_t>(bytesPerRecord) - 1) /
                                           static_cast<size_t>(bytesPerRecord));
    const long sent = 2 * 9 + static_cast<long>(imageBytes) + (records + 1) * 5;
    const long received = records + 3;
    return static_cast<double>((sent + received) * 11) / rate;
}

inline bool runCliUpdate(const std::vector<uint8_t>& image, int rate, int bytesPerRecord) {
    const double boundSeconds = updateWireBound(image.size(), rate, bytesPerRecord);
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("image.h86");
    const QString imagePath = dir.filePath("stored.bin");
    const QString ini = dir.filePath("Kestavon.conf");
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        f.write(test::intelHex(image, bytesPerRecord));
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
    const bool same = stored.open(QIODevice::ReadOnly) &&
                      stored.readAll() == QByteArray(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<qsizetype>(image.size()));
    const bool ok = finished && cli.exitCode() == 0;
    std::printf("%6d baud, %zu KiB, %s: %.3f s, wire bound %.3f s, ratio %.4f, CPU %.3f s "
                "(%.2f %% of the transfer)%s%s\n",
                rate, image.size() / 1024, "command line", seconds, boundSeconds,
                seconds / boundSeconds, cpu, 100.0 * cpu / seconds, same ? "" : ", IMAGE DIFFERS",
                ok ? "" : ", exit status not 0");
    return same && ok;
}

} // namespace kestavon::bench
