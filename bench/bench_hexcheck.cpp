// What the whole-file Intel-HEX check adds to a firmware update: the check alone on the
// file of a 64 KiB image (16 data bytes a record), against the wire time of that update at
// 115200 baud (every byte sent and acknowledged, 11 bits a byte). The check reads the file
// once more before the port opens, so its time adds to the update's whole.
//
//   bench_hexcheck [KiB] [runs]      (default: 64 KiB, 21 runs; prints the median)
#include "BenchSupport.h"
#include "IntelHex.h"
#include "IntelHexCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace kestavon;

int main(int argc, char** argv) {
    const int kib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    constexpr size_t bytesPerRecord = 16;
    constexpr int rate = 115200;
    constexpr int bitsPerByte = 11;

    std::mt19937 random(12345);
    std::vector<uint8_t> image(static_cast<size_t>(kib) * 1024);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("image.h86");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            return 1;
        }
        // Images above 64 KiB wrap their 16-bit addresses; the check does not mind.
        f.write(test::intelHex(image, bytesPerRecord));
    }

    std::vector<double> seconds;
    double cpu = 0.0;
    for (int run = 0; run < runs; ++run) {
        const double cpu0 = bench::cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        openIntelHexFile(path);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu += bench::cpuSeconds() - cpu0;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];

    const long records = static_cast<long>((image.size() + bytesPerRecord - 1) / bytesPerRecord);
    const long sent = 2 * 9 + static_cast<long>(image.size()) + (records + 1) * 5;
    const long received = records + 3;
    const double wire = static_cast<double>((sent + received) * bitsPerByte) / rate;
    std::printf("Intel-HEX check of a %d KiB image (%ld records): median %.2f ms of %d runs, "
                "CPU %.2f ms a run; the update's wire time at %d baud %.3f s; the check "
                "costs %.3f %% of it (goal: under 1 %%)\n",
                kib, records, median * 1e3, runs, cpu / runs * 1e3, rate, wire,
                100.0 * median / wire);
    return 0;
}
