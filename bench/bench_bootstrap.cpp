// The bootstrap download over pseudo-terminals against zeko-sim, which paces every byte at
// 56000 baud (10 bits a byte: start, 8 data, stop), with one board and with four. Compares
// the time with the wire-time bound: every secondary-loader byte and its echo, every
// main-file byte and its answer, back to back at the line rate; and the CPU time used.
// A minimal client (plain POSIX write, poll, read, no Qt) drives the same protocol over the
// same kind of line in the same run, to show what the line itself allows.
//
// First from the main window (its menu entry, its status fields painted as it goes), then the
// operation alone on a panel that only records (what the window costs), then the same
// downloads by kestavon-cli, started as a process of its own.
//
//   bench_bootstrap [KiB]      (default 64; 16 data bytes a record)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "CliRun.h"
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "IntelHex.h"
#include "RecordingPanel.h"
#include "SimProcess.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <asm/termbits.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kestavon;

namespace {

constexpr int bytesPerRecord = 16;
constexpr int bitsPerByte = 10;
constexpr int baudRate = 56000;
constexpr int recordOverhead = 5; // length, address, type, checksum
constexpr int replyTimeoutMs = 3000;

// One run of one way. ok starts false, so a run that returns early counts as failed.
struct Result {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

// Binary records of the main file as the boards take them.
std::vector<std::vector<uint8_t>> records(const QByteArray& hexText) {
    std::vector<std::vector<uint8_t>> out;
    for (const QByteArray& line : hexText.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Passes over the empty piece after the last line break; mid(1) then drops the colon. A
        // record with 16 data bytes comes out as 21 bytes.
        if (trimmed.size() > 1) {
            const QByteArray bytes = QByteArray::fromHex(trimmed.mid(1));
            out.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return out;
}

// The shortest time the line allows for one board. It holds for four as well, because each board
// has its own line and all are served at the same time. The few bytes before the secondary loader
// and the start byte after it are left out.
double wireBound(const SecondaryLoader& loader, const std::vector<std::vector<uint8_t>>& lines) {
    long bytes = 2L * (loader.BootSecondaryLast + 1);
    for (const auto& line : lines) {
        // The 1 is the answer byte: a 21-byte record counts as 22 bytes, 220 bits, about 3.9 ms at
        // 56000 baud.
        bytes += static_cast<long>(line.size()) + 1;
    }
    return static_cast<double>(bytes * bitsPerByte) / baudRate;
}

// Boards are numbered from COM1 up, each with an image file of its own in dir; imagesStored()
// builds the same names, so the two must change together.
QStringList simArguments(int boards, const QTemporaryDir& dir) {
    QStringList arguments = {"--quiet", "--pace"};
    for (int k = 1; k <= boards; ++k) {
        arguments << "--com" << QString::number(k) << "--bootstrap"
                  << "--image" << dir.filePath(QStringLiteral("board%1.bin").arg(k));
    }
    return arguments;
}

bool imagesStored(test::SimProcess& sim, const QTemporaryDir& dir, int boards,
                  const std::vector<uint8_t>& image) {
    bool same = true;
    for (int k = 1; k <= boards; ++k) {
        const QString path = dir.filePath(QStringLiteral("board%1.bin").arg(k));
        // The simulator's line tells that the image has been written, so the file is read only
        // after it. If the line does not come within 10 s, the comparison below still decides.
        sim.waitForLine(QStringLiteral("COM%1 image %2").arg(k).arg(path), 10000);
        QFile f(path);
        same = same && f.open(QIODevice::ReadOnly) &&
               f.readAll() == QByteArray(reinterpret_cast<const char*>(image.data()),
                                         static_cast<qsizetype>(image.size()));
    }
    return same;
}

// The program's download, by the operation on a panel that only records.
Result runProgram(int boards, const QString& hexPath, const std::vector<uint8_t>& image) {
    // Declared before the simulator and so destroyed after it: the folder outlasts the process
    // that writes into it.
    QTemporaryDir dir;
    test::SimProcess sim(ZEKO_SIM_PATH, simArguments(boards, dir));
    const PortMap map(std::map<int, QString>(sim.ports()));
    test::RecordingPanel panel;
    panel.fields[Field::Firmware_Update_FileName] = hexPath;
    SystemClock clock;
    CommLink link(panel, clock, std::make_unique<DeviceSerialPort>(map));
    BootGroup group(link, [&] { return std::make_unique<DeviceSerialPort>(map); });
    // Loaded before the clock starts, so the time covers the download alone.
    const SecondaryLoader loader = boot_LoadSecondary();

    Result r;
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    aBootstrab_Download(group, loader);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = bench::cpuSeconds() - cpu0;
    for (const QString& m : panel.messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }
    // The download's outcome is read from the panel: any message counts as a failure. The wait for
    // the image files comes after both times are taken and does not lengthen them.
    r.ok = panel.messages.isEmpty() && imagesStored(sim, dir, boards, image);
    return r;
}

// The same download from the main window's menu entry, the boards' ports in its settings.
Result runWindow(int boards, const std::vector<uint8_t>& image, const QString& hexPath) {
    QTemporaryDir dir;
    test::SimProcess sim(ZEKO_SIM_PATH, simArguments(boards, dir));
    SystemClock clock;
    bench::BenchWindow window(dir.filePath("Kestavon.conf"), clock, sim.ports());
    window.setField("Firmware_Update_FileName", hexPath);
    QApplication::processEvents();
    Result r;
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool quiet = window.trigger("mnuBootstrapDownload_AM29LV150");
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = bench::cpuSeconds() - cpu0;
    for (const QString& m : window.messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }
    r.ok = quiet && imagesStored(sim, dir, boards, image);
    return r;
}

// The same download by kestavon-cli, started as a process of its own (start-up included),
// on the port map that zeko-sim writes.
Result runCli(int boards, const QString& hexPath, const std::vector<uint8_t>& image) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("Kestavon.conf");
    // The simulator gets the same settings file as the command line below, which finds its ports
    // there.
    test::SimProcess sim(ZEKO_SIM_PATH, simArguments(boards, dir) << "--settings" << ini);
    QProcess cli;
    Result r;
    const double cpu0 = bench::childCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    cli.start(KESTAVON_CLI_PATH, {"--settings", ini, "bootstrap", hexPath});
    // Waits without limit. It also has to come before the second CPU reading, since the system
    // adds a child's CPU time to the total only once the child has been waited for; the simulator,
    // still running, is therefore not counted.
    const bool finished = cli.waitForFinished(-1);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = bench::childCpuSeconds() - cpu0;
    r.ok = finished && cli.exitCode() == 0 && imagesStored(sim, dir, boards, image);
    return r;
}

// ---- the minimal client

bool setRaw56000(int fd) {
    // 56000 baud has no B constant in termios. The Linux termios2 structure with BOTHER takes the
    // rate as a plain number in c_ispeed and c_ospeed.
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // Replaces all control flags instead of adding to them, which leaves parity off and one stop
    // bit: the 10 bits a byte that the bound counts on.
    tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    tio.c_ispeed = baudRate;
    tio.c_ospeed = baudRate;
    // With both at 0 a read returns at once, even with nothing there. The waiting is left to the
    // poll in readOneEach().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool writeAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        // A write may take only part of the bytes; the pointer and the count move on by what was
        // taken.
        const ssize_t n = ::write(fd, bytes, count);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// One byte from each line, in order, within the reply time-out.
bool readOneEach(const std::vector<int>& fds, std::vector<uint8_t>& got) {
    got.assign(fds.size(), 0);
    // The lines are waited for one after the other, but the boards answer side by side: while the
    // first is awaited, the answers of the others queue up in their own lines. The time-out
    // applies to each line, and the first silent one ends the round.
    for (size_t i = 0; i < fds.size(); ++i) {
        pollfd p{fds[i], POLLIN, 0};
        if (poll(&p, 1, replyTimeoutMs) != 1 || ::read(fds[i], &got[i], 1) != 1) {
            return false;
        }
    }
    return true;
}

// Hands the same bytes to every line before any answer is read. This lets the boards work at the
// same time; reading after each single write would make four boards take about four times as long.
bool sendToAll(const std::vector<int>& fds, const uint8_t* bytes, size_t count) {
    for (int fd : fds) {
        if (!writeAll(fd, bytes, count)) {
            return false;
        }
    }
    return true;
}

// Runs all boards in lockstep: a step begins only when every board has answered the one before, so
// the slowest sets the pace. The order is a zero byte and its answer, the primary loader, the
// secondary loader, the start byte, then the main file. The first line that fails ends the run for
// all.
bool minimalBootstrap(const std::vector<int>& fds, const SecondaryLoader& loader,
                      const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> got;
    const uint8_t zero = 0;
    if (!sendToAll(fds, &zero, 1) || !readOneEach(fds, got)) {
        return false;
    }
    const auto primary = bootPrimary(loader);
    // Sent in one piece and without reading an answer; the next byte read is the one that follows
    // the first secondary-loader byte.
    if (!sendToAll(fds, primary.data(), primary.size())) {
        return false;
    }
    // One byte at a time, each waiting for its echo from all boards. This is why the bound counts
    // loader bytes twice, and here any delay between echo and next byte adds up the most.
    for (uint8_t b : loader.BootSecondary) {
        if (!sendToAll(fds, &b, 1) || !readOneEach(fds, got)) {
            return false;
        }
    }
    if (!readOneEach(fds, got)) { // the start byte
        return false;
    }
    for (const auto& line : lines) {
        if (!sendToAll(fds, line.data(), line.size()) || !readOneEach(fds, got)) {
            return false;
        }
        for (uint8_t answer : got) {
            // Answers from FC to FF let the download go on; FB or less from a single board stops
            // it for all.
            if (answer < 0xFC) {
                return false;
            }
        }
    }
    return true;
}

Result runMinimal(int boards, const std::vector<std::vector<uint8_t>>& lines,
                  const std::vector<uint8_t>& image) {
    QTemporaryDir dir;
    test::SimProcess sim(ZEKO_SIM_PATH, simArguments(boards, dir));
    std::vector<int> fds;
    Result r;
    for (const auto& [com, path] : sim.ports()) {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || !setRaw56000(fd)) {
            // Returns with ok still false, so a line that cannot be opened or set to the rate
            // shows as a failed run.
            return r;
        }
        fds.push_back(fd);
    }
    // Both readings start after the ports are open and set up, so neither that nor the simulator's
    // start is counted.
    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = minimalBootstrap(fds, boot_LoadSecondary(), lines);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = bench::cpuSeconds() - cpu0;
    for (int fd : fds) {
        ::close(fd);
    }
    r.ok = done && imagesStored(sim, dir, boards, image);
    return r;
}

void report(const char* who, int boards, const Result& r, double bound, double oneBoard) {
    std::printf("%-15s %d board%s: %.3f s, wire bound %.3f s, ratio %.4f", who, boards,
                boards == 1 ? " " : "s", r.seconds, bound, r.seconds / bound);
    // Shows what more boards cost: 12.0 s for one board and 12.6 s for four print as 1.0500. A
    // value near 1 means the boards really ran side by side.
    if (boards > 1 && oneBoard > 0) {
        std::printf(", %.4f x one board", r.seconds / oneBoard);
    }
    std::printf(", CPU %.3f s (%.2f %%)%s\n", r.cpu, 100.0 * r.cpu / r.seconds,
                r.ok ? "" : ", FAILED");
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int kib = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    std::mt19937 random(12345);
    std::vector<uint8_t> image(static_cast<size_t>(kib) * 1024);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("image.h86");
    const QByteArray hexText = test::intelHex(image, bytesPerRecord);
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly)) {
            return 1;
        }
        f.write(hexText);
    }
    const auto lines = records(hexText);
    const double bound = wireBound(boot_LoadSecondary(), lines);
    std::printf("%d KiB, %zu lines, 900 loader bytes, 56000 baud\n", kib, lines.size());

    const std::pair<const char*, std::function<Result(int)>> ways[] = {
        {"main window", [&](int boards) { return runWindow(boards, image, hexPath); }},
        {"operation", [&](int boards) { return runProgram(boards, hexPath, image); }},
        {"kestavon-cli", [&](int boards) { return runCli(boards, hexPath, image); }},
        {"minimal client", [&](int boards) { return runMinimal(boards, lines, image); }},
    };
    bool ok = true;
    for (const auto& [who, run] : ways) {
        double oneBoard = 0;
        for (int boards : {1, 4}) {
            const Result r = run(boards);
            if (boards == 1) {
                oneBoard = r.seconds;
            }
            report(who, boards, r, bound, oneBoard);
            ok = ok && r.ok;
        }
    }
    return ok ? 0 : 1;
}
