// A firmware update over a pseudo-terminal against zeko-sim, which paces every byte at the
// line rate (11 bits a byte: start, 8 data, even parity, stop). Each run updates the board
// three ways, one after the other in this process (each run beginning with another one): from
// the main window (offscreen), by the operation alone without painting, and by the minimal
// client (plain write, poll and read); then once by kestavon-cli, a process of its own.
// Reported per run: the time, its ratio to the wire-time bound (every byte sent and received
// back to back at the line rate) and to the client's time, and the CPU time per line.
// --fusion-frames adds a fourth way: the main window with its sent line and progress bar
// drawn by the application's Fusion, without the window's frame pictures.
// Before the updates: what one paint of the sent line and the bar costs, and what one
// reading of the time of day (one a line: each line starts a reply deadline) costs, beside
// Qt's local time asked afresh; after each rate, both as lines of the update.
//
//   bench_update [--runs N] [--fusion-frames] [KiB] [rate...]
//                                                (default: 1 run, 64 KiB at 115200 and 9600)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "CliRun.h"
#include "DeviceSerialPort.h"
#include "FirmwareUpdate.h"
#include "IntelHex.h"
#include "IntelHexCheck.h"
#include "MinimalClient.h"
#include "RecordingPanel.h"
#include "SimProcess.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace kestavon;

namespace {

constexpr int bytesPerRecord = 16;
constexpr int bitsPerByte = 11;
constexpr int safetyLineBytes = 9;

enum class Way { Window, WindowFusion, Operation, Client };

const char* wayName(Way way) {
    switch (way) {
    case Way::Window:
        return "main window";
    case Way::WindowFusion:
        return "window, Fusion frames";
    case Way::Operation:
        return "operation";
    default:
        return "client";
    }
}

int rateOption(int rate) {
    switch (rate) {
    case 19200:
        return 1;
    case 38400:
        return 2;
    case 115200:
        return 3;
    default:
        return 0;
    }
}

struct Firmware {
    QByteArray image;
    QByteArray hexText;
    std::vector<std::vector<uint8_t>> records;
    long lines = 0;          // records and both safety lines, one acknowledgement each
    long bytesOnTheWire = 0; // sent and received
};

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    int paints = 0; // of the sent line, from the window
};

// One update of `firmware` at `rate` the given way, against a fresh zeko-sim.
RunResult runUpdate(const Firmware& firmware, int rate, Way way) {
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("image.h86");
    const QString imagePath = dir.filePath("stored.bin");
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly)) {
            return {};
        }
        f.write(firmware.hexText);
    }
    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--pace", "--com", "1", "--device", "1",
                                         "--update", QString::number(rate), "--image", imagePath});
    const PortMap ports(std::map<int, QString>(sim.ports()));
    SystemClock clock;
    QStringList messages;
    int paints = 0;
    std::function<bool()> update;

    std::unique_ptr<bench::BenchWindow> window;
    test::RecordingPanel panel;
    std::unique_ptr<CommLink> link;
    std::unique_ptr<bench::MinimalClient> client;
    switch (way) {
    case Way::Window:
    case Way::WindowFusion:
        window =
            std::make_unique<bench::BenchWindow>(dir.filePath("Kestavon.conf"), clock, sim.ports());
        if (way == Way::WindowFusion) {
            window->useFusionFrames();
        }
        window->setField("Firmware_Update_FileName", hexPath);
        window->child<QRadioButton>(QStringLiteral("optBaudrate_%1").arg(rateOption(rate)))
            ->setChecked(true);
        QApplication::processEvents();
        update = [&] {
            const int paintsBefore = window->termPaints();
            window->trigger("mnuFirmware_Update");
            paints = window->termPaints() - paintsBefore;
            messages = window->messages;
            return true;
        };
        break;
    case Way::Operation:
        panel.fields[Field::Firmware_Update_FileName] = hexPath;
        panel.baudrate = rateOption(rate);
        link = std::make_unique<CommLink>(panel, clock, std::make_unique<DeviceSerialPort>(ports));
        update = [&] {
            aFirmware_Update(*link);
            messages = panel.messages;
            return true;
        };
        break;
    case Way::Client:
        client = std::make_unique<bench::MinimalClient>(ports.devicePath(1), rate);
        update = [&] { return bench::minimalUpdate(*client, firmware.records); };
        break;
    }

    RunResult outcome;
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool answered = update();
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    outcome.cpu = bench::cpuSeconds() - cpu0;
    outcome.paints = paints;
    client.reset(); // the board ends the update when the line goes quiet

    // zeko-sim writes the image once the last acknowledgement is out.
    sim.waitForLine("COM1 image " + imagePath, 10000);
    QFile stored(imagePath);
    const bool same = stored.open(QIODevice::ReadOnly) && stored.readAll() == firmware.image;
    outcome.ok = answered && same && messages.isEmpty();
    if (!answered) {
        std::printf("  %s: the board did not acknowledge a line\n", wayName(way));
    }
    if (!same) {
        std::printf("  %s: IMAGE DIFFERS\n", wayName(way));
    }
    for (const QString& m : messages) {
        std::printf("  %s: message: %s\n", wayName(way), qPrintable(m));
    }
    return outcome;
}

Firmware makeFirmware(int kib) {
    std::mt19937 random(12345);
    std::vector<uint8_t> image(static_cast<size_t>(kib) * 1024);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    Firmware f;
    f.image = QByteArray(reinterpret_cast<const char*>(image.data()),
                         static_cast<qsizetype>(image.size()));
    f.hexText = test::intelHex(image, bytesPerRecord);
    f.records = bench::hexRecords(f.hexText);
    f.lines = static_cast<long>(f.records.size()) + 2;
    long sent = 2 * safetyLineBytes;
    for (const auto& r : f.records) {
        sent += static_cast<long>(r.size());
    }
    f.bytesOnTheWire = sent + f.lines;
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The CPU time of one paint of the sent line and the progress bar, as the window paints them
// while an update waits: with the window's frame pictures and with Fusion's own frames, in
// turns of blocks so both see the same load. Returns {pictures, Fusion} in seconds.
std::pair<double, double> paintCost() {
    constexpr int blocks = 20;
    constexpr int paintsABlock = 50;
    SystemClock clock;
    QTemporaryDir dir;
    bench::BenchWindow cached(dir.filePath("cached.conf"), clock, {});
    bench::BenchWindow fusion(dir.filePath("fusion.conf"), clock, {});
    fusion.useFusionFrames();
    const QString record = QStringLiteral(":10000000214601360121470136007EFE09D2190140");
    double cpu[2] = {0, 0};
    int line = 0;
    for (int block = 0; block < blocks; ++block) {
        for (int which = 0; which < 2; ++which) {
            bench::BenchWindow& window = which == 0 ? cached : fusion;
            const double cpu0 = bench::cpuSeconds();
            for (int i = 0; i < paintsABlock; ++i) {
                ++line;
                window.paintDisplay(sentLineText(line, record), line % 100);
            }
            cpu[which] += bench::cpuSeconds() - cpu0;
        }
    }
    return {cpu[0] / (blocks * paintsABlock), cpu[1] / (blocks * paintsABlock)};
}

// The time of day as the reply deadline reads it, and as Qt's local time asked each time,
// in turns of blocks. Returns {the clock, Qt each time} in seconds a reading.
std::pair<double, double> clockCost() {
    constexpr int blocks = 20;
    constexpr int readingsABlock = 10000;
    SystemClock clock;
    double cpu[2] = {0, 0};
    volatile double sink = 0;
    for (int block = 0; block < blocks; ++block) {
        double cpu0 = bench::cpuSeconds();
        for (int i = 0; i < readingsABlock; ++i) {
            sink = sink + clock.secondsSinceMidnight();
        }
        cpu[0] += bench::cpuSeconds() - cpu0;
        cpu0 = bench::cpuSeconds();
        for (int i = 0; i < readingsABlock; ++i) {
            sink = sink + QDateTime::currentDateTime().time().msecsSinceStartOfDay() / 1000.0;
        }
        cpu[1] += bench::cpuSeconds() - cpu0;
    }
    return {cpu[0] / (blocks * readingsABlock), cpu[1] / (blocks * readingsABlock)};
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    int runs = 1;
    bool fusionFrames = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--fusion-frames") == 0) {
            fusionFrames = true;
        } else {
            numbers.push_back(atoi(argv[i]));
        }
    }
    const int kib = !numbers.empty() ? std::max(1, numbers[0]) : 64;
    std::vector<int> rates(numbers.size() > 1 ? numbers.begin() + 1 : numbers.end(), numbers.end());
    if (rates.empty()) {
        rates = {115200, 9600};
    }
    const Firmware firmware = makeFirmware(kib);
    const auto [paintPictures, paintFusion] = paintCost();
    std::printf("a paint of the sent line and the progress bar: CPU %.1f us with the window's "
                "frame pictures, %.1f us with Fusion's frames\n",
                paintPictures * 1e6, paintFusion * 1e6);
    const auto [clockReading, qtReading] = clockCost();
    std::printf("a reading of the time of day: CPU %.3f us from the clock, %.3f us from Qt's local "
                "time asked each time\n",
                clockReading * 1e6, qtReading * 1e6);
    std::vector<Way> ways = {Way::Window, Way::Operation, Way::Client};
    if (fusionFrames) {
        ways.insert(ways.begin() + 1, Way::WindowFusion);
    }
    bool ok = true;
    for (int rate : rates) {
        const double bound = static_cast<double>(firmware.bytesOnTheWire * bitsPerByte) / rate;
        std::printf("%d baud, %d KiB, %ld lines, wire bound %.3f s\n", rate, kib, firmware.lines,
                    bound);
        std::map<Way, std::vector<double>> toClient;
        std::map<Way, std::vector<double>> cpuToClient; // CPU time, run by run
        std::map<Way, std::vector<double>> cpuPerLine;
        std::map<Way, std::vector<double>> paints;
        for (int run = 1; run <= runs; ++run) {
            std::map<Way, RunResult> outcomes;
            // Each run starts with another way, so none is always the one that runs first.
            std::vector<Way> order = ways;
            std::rotate(order.begin(),
                        order.begin() +
                            static_cast<long>(static_cast<size_t>(run - 1) % order.size()),
                        order.end());
            for (Way way : order) {
                outcomes[way] = runUpdate(firmware, rate, way);
                ok = outcomes[way].ok && ok;
            }
            const RunResult& client = outcomes[Way::Client];
            for (Way way : ways) {
                const RunResult& o = outcomes[way];
                toClient[way].push_back(o.seconds / client.seconds);
                cpuToClient[way].push_back(o.cpu / client.cpu);
                cpuPerLine[way].push_back(o.cpu / static_cast<double>(firmware.lines));
                paints[way].push_back(o.paints);
                const QString painted = way == Way::Window || way == Way::WindowFusion
                                            ? QStringLiteral(", %1 paints").arg(o.paints)
                                            : QString();
                std::printf("  run %d, %-21s: %.3f s, wire ratio %.4f, client ratio %.4f, "
                            "CPU %.1f us a line (%.2f of the client's)%s%s\n",
                            run, wayName(way), o.seconds, o.seconds / bound,
                            o.seconds / client.seconds,
                            o.cpu / static_cast<double>(firmware.lines) * 1e6, o.cpu / client.cpu,
                            qPrintable(painted), o.ok ? "" : ", FAILED");
            }
        }
        if (runs > 1) {
            std::printf("  median client ratio: main window %.4f, operation %.4f\n",
                        median(toClient[Way::Window]), median(toClient[Way::Operation]));
            std::printf("  median CPU ratio to the client: main window %.2f, operation %.2f\n",
                        median(cpuToClient[Way::Window]), median(cpuToClient[Way::Operation]));
            std::printf("  median CPU a line: main window %.1f us, operation %.1f us\n",
                        median(cpuPerLine[Way::Window]) * 1e6,
                        median(cpuPerLine[Way::Operation]) * 1e6);
            if (fusionFrames) {
                std::printf("  median with Fusion's frames: client ratio %.4f, CPU %.1f us a "
                            "line\n",
                            median(toClient[Way::WindowFusion]),
                            median(cpuPerLine[Way::WindowFusion]) * 1e6);
            }
        }
        const double operationLine = median(cpuPerLine[Way::Operation]);
        const double windowLine = median(cpuPerLine[Way::Window]);
        const double paintsALine =
            median(paints[Way::Window]) / static_cast<double>(firmware.lines);
        const double spared = (paintFusion - paintPictures) * paintsALine;
        std::printf("  a paint of the sent line and the bar: CPU of %.1f lines of the operation "
                    "(%.1f with Fusion's frames); %.3f paints a line, so the frame pictures "
                    "spare %.2f us a line, %.2f %% of the window's CPU a line\n",
                    paintPictures / operationLine, paintFusion / operationLine, paintsALine,
                    spared * 1e6, 100.0 * spared / windowLine);
        std::printf("  the time of day, read once a line: %.2f %% of the operation's CPU a line "
                    "from the clock, %.2f %% from Qt's local time asked each time\n",
                    100.0 * clockReading / operationLine, 100.0 * qtReading / operationLine);
        ok = bench::runCliUpdate(firmware.image, firmware.hexText, rate, bound) && ok;
    }
    return ok ? 0 : 1;
}
