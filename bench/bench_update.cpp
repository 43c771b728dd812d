// A firmware update over a pseudo-terminal against zeko-sim, which paces every byte at the
// line rate (11 bits a byte: start, 8 data, even parity, stop). Each run updates the board
// three ways, one after the other in this process (each run beginning with another one): from
// the main window (offscreen), by the operation alone without painting, and by the minimal
// client (plain write, poll and read); then once by kestavon-cli, a process of its own.
// Reported per run: the time, its ratio to the wire-time bound (every byte sent and received
// back to back at the line rate) and to the client's time, and the CPU time per line.
//
//   bench_update [--runs N] [KiB] [rate...]      (default: 1 run, 64 KiB at 115200 and 9600)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "CliRun.h"
#include "DeviceSerialPort.h"
#include "FirmwareUpdate.h"
#include "IntelHex.h"
#include "MinimalClient.h"
#include "RecordingPanel.h"
#include "SimProcess.h"

#include <QApplication>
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

enum class Way { Window, Operation, Client };

const char* wayName(Way way) {
    switch (way) {
    case Way::Window:
        return "main window";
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
    std::function<bool()> update;

    std::unique_ptr<bench::BenchWindow> window;
    test::RecordingPanel panel;
    std::unique_ptr<CommLink> link;
    std::unique_ptr<bench::MinimalClient> client;
    switch (way) {
    case Way::Window:
        window =
            std::make_unique<bench::BenchWindow>(dir.filePath("Kestavon.conf"), clock, sim.ports());
        window->setField("Firmware_Update_FileName", hexPath);
        window->child<QRadioButton>(QStringLiteral("optBaudrate_%1").arg(rateOption(rate)))
            ->setChecked(true);
        QApplication::processEvents();
        update = [&] {
            window->trigger("mnuFirmware_Update");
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

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    int runs = 1;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, atoi(argv[++i]));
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
    bool ok = true;
    for (int rate : rates) {
        const double bound = static_cast<double>(firmware.bytesOnTheWire * bitsPerByte) / rate;
        std::printf("%d baud, %d KiB, %ld lines, wire bound %.3f s\n", rate, kib, firmware.lines,
                    bound);
        std::map<Way, std::vector<double>> toClient;
        std::map<Way, std::vector<double>> cpuToClient; // CPU time, run by run
        for (int run = 1; run <= runs; ++run) {
            std::map<Way, RunResult> outcomes;
            // Each run starts with another way, so none is always the one that runs first.
            std::array<Way, 3> order = {Way::Window, Way::Operation, Way::Client};
            std::rotate(order.begin(), order.begin() + (run - 1) % 3, order.end());
            for (Way way : order) {
                outcomes[way] = runUpdate(firmware, rate, way);
                ok = outcomes[way].ok && ok;
            }
            const RunResult& client = outcomes[Way::Client];
            for (Way way : {Way::Window, Way::Operation, Way::Client}) {
                const RunResult& o = outcomes[way];
                toClient[way].push_back(o.seconds / client.seconds);
                cpuToClient[way].push_back(o.cpu / client.cpu);
                std::printf("  run %d, %-11s: %.3f s, wire ratio %.4f, client ratio %.4f, "
                            "CPU %.1f us a line (%.2f of the client's)%s\n",
                            run, wayName(way), o.seconds, o.seconds / bound,
                            o.seconds / client.seconds,
                            o.cpu / static_cast<double>(firmware.lines) * 1e6, o.cpu / client.cpu,
                            o.ok ? "" : ", FAILED");
            }
        }
        if (runs > 1) {
            std::printf("  median client ratio: main window %.4f, operation %.4f\n",
                        median(toClient[Way::Window]), median(toClient[Way::Operation]));
            std::printf("  median CPU ratio to the client: main window %.2f, operation %.2f\n",
                        median(cpuToClient[Way::Window]), median(cpuToClient[Way::Operation]));
        }
        ok = bench::runCliUpdate(firmware.image, firmware.hexText, rate, bound) && ok;
    }
    return ok ? 0 : 1;
}
