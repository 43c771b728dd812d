// Both DDC downloads from the main window over pseudo-terminals against zeko-sim, which paces
// every byte at 9600 baud: 11 bits a byte on the command link's 9600,e,8,1 of the byte
// download, 10 on the DVI/LVDS download's 9600,n,8,1. Each is compared with its wire-time bound:
// for the byte download every byte and its echo, for the DVI/LVDS download every 12-byte record and
// its answer byte, back to back. Then the operation runs alone on a panel that only records
// (what painting costs), and a minimal client (plain POSIX write, poll, read) does the same
// exchanges on the same line (what the line and zeko-sim cost).
//
//   bench_ddc [KiB] [blocks]      (default: 32 KiB and 256 blocks, about seven minutes)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "DdcDownload.h"
#include "DeviceSerialPort.h"
#include "DviLvdsDownload.h"
#include "MinimalClient.h"
#include "RecordingPanel.h"
#include "SimProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using namespace kestavon;
using bench::Measure;
using bench::report;
using bench::timed;

namespace {

constexpr double byteSeconds = 11.0 / 9600.0;       // 9600,e,8,1
constexpr double recordByteSeconds = 10.0 / 9600.0; // 9600,n,8,1
constexpr int answerTimeoutMs = 3000;

using Bytes = std::vector<uint8_t>;

// The minimal client on `path` at 9600 baud; none when the line cannot be opened (the run then
// counts as failed).
std::unique_ptr<bench::MinimalClient> openClient(const QString& path) {
    try {
        return std::make_unique<bench::MinimalClient>(path, 9600);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "bench_ddc: %s\n", e.what());
        return nullptr;
    }
}

// Writes `count` bytes, then waits for one answer byte; false on silence or without a client.
bool exchange(bench::MinimalClient* client, const uint8_t* out, size_t count, uint8_t& answer) {
    return client != nullptr && client->exchange(out, count, &answer, 1, answerTimeoutMs) == 1;
}

Bytes randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

QByteArray asQByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

bool writeFile(const QString& path, const Bytes& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(asQByteArray(bytes)) == qint64(bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits until zeko-sim has written an image `times` times in all on `port`.
bool waitForImages(test::SimProcess& sim, const QString& port, int times) {
    const QString text = port + " image ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        int seen = 0;
        for (const QString& line : sim.lines()) {
            seen += line.startsWith(text) ? 1 : 0;
        }
        if (seen >= times) {
            return true;
        }
        sim.waitForLine(QStringLiteral("\x01"), 50); // nothing prints this: just a wait
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Record `index` of block `block`, as the download sends it.
DviRecord record(int block, int index, const Bytes& data) {
    DviData part{};
    std::copy_n(data.begin() + index * dvi::dataLength, dvi::dataLength, part.begin());
    return dviLvdsRecord(dviLvdsAddress(block, index), part);
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int kib = argc > 1 ? std::max(1, atoi(argv[1])) : 32;
    const int blocks = argc > 2 ? std::clamp(atoi(argv[2]), 1, 256) : 256;

    QTemporaryDir dir;
    const QString file = dir.filePath("ddc.bin");
    const QString folder = dir.filePath("blocks");
    const QString ddcImage = dir.filePath("stored-ddc.bin");
    const QString dviImage = dir.filePath("stored-dvi.bin");
    const Bytes data = randomBytes(static_cast<size_t>(kib) * 1024, 1);
    QDir().mkpath(folder);
    std::vector<Bytes> blockData;
    for (int n = 0; n < blocks; ++n) {
        blockData.push_back(randomBytes(dvi::blockLength, 100 + static_cast<unsigned>(n)));
        writeFile(QDir(folder).filePath(QStringLiteral("x%1_b.bin").arg(n, 2, 16, QChar('0'))),
                  blockData.back());
    }
    if (!writeFile(file, data)) {
        std::fprintf(stderr, "bench_ddc: %s cannot be written\n", qPrintable(file));
        return 1;
    }

    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--pace", "--com", "1", "--ddc", "--image",
                                         ddcImage, "--com", "2", "--dvi", "--image", dviImage});
    SystemClock clock;
    bench::BenchWindow window(dir.filePath("Kestavon.conf"), clock, sim.ports());
    QStringList& messages = window.messages;
    window.setField("FileSystem_Filename", file);
    window.setField("DDCFiles_Pathname", folder + "/");
    QApplication::processEvents();
    bool ok = true;

    // The byte download.
    const double byteBound = static_cast<double>(data.size()) * 2 * byteSeconds;
    std::printf("DDC byte download, %d KiB at 9600 baud\n", kib);
    window.setField("SerialComm_Port", "1");
    const Measure fromWindow = timed([&] { return window.trigger("mnuFileSystem_DDCDownload"); });
    const bool storedByWindow =
        waitForImages(sim, "COM1", 1) && readFile(ddcImage) == asQByteArray(data);
    report("main window", {fromWindow.seconds, fromWindow.cpu, fromWindow.ok && storedByWindow},
           byteBound);
    // The operation alone, on a panel that only records: what the window's painting costs.
    test::RecordingPanel panel;
    panel.fields[Field::FileSystem_Filename] = file;
    panel.fields[Field::DDCFiles_Pathname] = folder;
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    const Measure byOperation = timed([&] {
        aFileSystem_DDCDownload(link);
        return panel.messages.isEmpty();
    });
    const bool storedByOperation =
        waitForImages(sim, "COM1", 2) && readFile(ddcImage) == asQByteArray(data);
    report("operation", {byOperation.seconds, byOperation.cpu, byOperation.ok && storedByOperation},
           byteBound);
    const auto byteClient = openClient(sim.ports().at(1));
    const Measure byClient = timed([&] {
        for (uint8_t byte : data) {
            uint8_t echo = 0;
            if (!exchange(byteClient.get(), &byte, 1, echo) || echo != byte) {
                return false;
            }
        }
        return true;
    });
    const bool storedByClient =
        waitForImages(sim, "COM1", 3) && readFile(ddcImage) == asQByteArray(data);
    report("minimal", {byClient.seconds, byClient.cpu, byClient.ok && storedByClient}, byteBound);
    ok = ok && fromWindow.ok && storedByWindow && byOperation.ok && storedByOperation &&
         byClient.ok && storedByClient;

    // The DVI/LVDS download.
    const double recordBound = static_cast<double>(blocks) * dvi::recordsPerBlock *
                               (dvi::recordLength + 1) * recordByteSeconds;
    std::printf("DVI/LVDS download, %d blocks at 9600 baud\n", blocks);
    messages.clear();
    window.setField("SerialComm_Port", "2");
    const Measure dviWindow = timed([&] {
        return window.trigger("mnuDVILVDS_Download") &&
               window.child("txtTerm")->text() ==
                   QStringLiteral("Übertragene DDC Datensätze:  %1").arg(blocks);
    });
    QByteArray expected(static_cast<qsizetype>(dvi::memorySize), static_cast<char>(dvi::erased));
    for (int n = 0; n < blocks; ++n) {
        expected.replace(n * dvi::blockLength, dvi::blockLength,
                         asQByteArray(blockData[size_t(n)]));
    }
    const bool dviStored = waitForImages(sim, "COM2", 1) && readFile(dviImage) == expected;
    report("main window", {dviWindow.seconds, dviWindow.cpu, dviWindow.ok && dviStored},
           recordBound);
    panel.fields[Field::SerialComm_Port] = "2";
    const Measure dviOperation = timed([&] {
        aDVILVDS_Download(link);
        return panel.messages.isEmpty();
    });
    const bool dviStoredByOperation =
        waitForImages(sim, "COM2", 2) && readFile(dviImage) == expected;
    report("operation",
           {dviOperation.seconds, dviOperation.cpu, dviOperation.ok && dviStoredByOperation},
           recordBound);
    const auto recordClient = openClient(sim.ports().at(2));
    const Measure dviClient = timed([&] {
        for (int n = 0; n < blocks; ++n) {
            for (int r = 0; r < dvi::recordsPerBlock; ++r) {
                const DviRecord bytes = record(n, r, blockData[size_t(n)]);
                uint8_t answer = 0;
                if (!exchange(recordClient.get(), bytes.data(), bytes.size(), answer) ||
                    answer != dvi::ack) {
                    return false;
                }
            }
        }
        return true;
    });
    const bool dviStoredByClient = waitForImages(sim, "COM2", 3) && readFile(dviImage) == expected;
    report("minimal", {dviClient.seconds, dviClient.cpu, dviClient.ok && dviStoredByClient},
           recordBound);
    ok = ok && dviWindow.ok && dviStored && dviOperation.ok && dviStoredByOperation &&
         dviClient.ok && dviStoredByClient;
    for (const QString& m : messages + panel.messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }
    return ok ? 0 : 1;
}
