// A firmware update from the main window over a pseudo-terminal against zeko-sim, which
// paces every byte at the line rate (11 bits a byte: start, 8 data, even parity, stop).
// Compares the time taken with the wire-time bound: every byte sent and received, back to
// back, at the line rate. Also the CPU time the program used. Each update runs three times:
// from the main window (offscreen), by the operation alone, without painting, and by
// kestavon-cli.
//
//   bench_update [KiB] [rate...]      (default: 64 KiB at 115200 and 9600)
#include "BenchSupport.h"
#include "CliRun.h"
#include "FirmwareUpdate.h"
#include "IntelHex.h"
#include "QtSerialPort.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "frmKestavon.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace kestavon;

namespace {

constexpr int bytesPerRecord = 16;
constexpr int bitsPerByte = 11;
constexpr int safetyLineBytes = 9;
constexpr int recordOverhead = 5; // length, address, type, checksum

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

// Runs one update, from the main window (offscreen) or by the operation alone on a panel that
// only records; returns false when it failed.
bool runUpdate(const std::vector<uint8_t>& image, int rate, bool fromWindow) {
    QTemporaryDir dir;
    const QString hexPath = dir.filePath("image.h86");
    const QString imagePath = dir.filePath("stored.bin");
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        f.write(test::intelHex(image, bytesPerRecord));
    }
    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--pace", "--com", "1", "--device", "1",
                                         "--update", QString::number(rate), "--image", imagePath});
    const PortMap ports(std::map<int, QString>(sim.ports()));
    SystemClock clock;
    QStringList messages;
    std::function<void()> update;

    QSettings store(dir.filePath("Kestavon.conf"), QSettings::IniFormat);
    std::unique_ptr<frmKestavon> window;
    test::RecordingPanel panel;
    std::unique_ptr<CommLink> link;
    if (fromWindow) {
        window = std::make_unique<frmKestavon>(store, clock, std::make_unique<QtSerialPort>(ports));
        window->setMessageSink([&](const QString& text) { messages << text; });
        window->Form_Load();
        window->show();
        window->findChild<QLineEdit*>("Firmware_Update_FileName")->setText(hexPath);
        window->findChild<QRadioButton*>(QStringLiteral("optBaudrate_%1").arg(rateOption(rate)))
            ->setChecked(true);
        QApplication::processEvents();
        update = [&] { window->findChild<QAction*>("mnuFirmware_Update")->trigger(); };
    } else {
        panel.fields[Field::Firmware_Update_FileName] = hexPath;
        panel.baudrate = rateOption(rate);
        link = std::make_unique<CommLink>(panel, clock, std::make_unique<QtSerialPort>(ports));
        update = [&] {
            aFirmware_Update(*link);
            messages = panel.messages;
        };
    }

    const double cpu0 = bench::cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    update();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = bench::cpuSeconds() - cpu0;

    const long records = static_cast<long>((image.size() + bytesPerRecord - 1) / bytesPerRecord);
    const long sent =
        2 * safetyLineBytes + static_cast<long>(image.size()) + (records + 1) * recordOverhead;
    const long received = records + 3; // one acknowledgement a line
    const double bound = static_cast<double>((sent + received) * bitsPerByte) / rate;

    // zeko-sim writes the image once the last acknowledgement is out.
    sim.waitForLine("COM1 image " + imagePath, 10000);
    QFile stored(imagePath);
    const bool same = stored.open(QIODevice::ReadOnly) &&
                      stored.readAll() == QByteArray(reinterpret_cast<const char*>(image.data()),
                                                     static_cast<qsizetype>(image.size()));
    std::printf("%6d baud, %zu KiB, %ld records, %s: %.3f s, wire bound %.3f s, ratio %.4f, "
                "CPU %.3f s (%.2f %% of the transfer)%s%s\n",
                rate, image.size() / 1024, records, fromWindow ? "main window" : "operation",
                seconds, bound, seconds / bound, cpu, 100.0 * cpu / seconds,
                same ? "" : ", IMAGE DIFFERS", messages.isEmpty() ? "" : ", message shown");
    for (const QString& m : messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }
    return same && messages.isEmpty();
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int kib = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i) {
        rates.push_back(atoi(argv[i]));
    }
    if (rates.empty()) {
        rates = {115200, 9600};
    }
    std::mt19937 random(12345);
    std::vector<uint8_t> image(static_cast<size_t>(kib) * 1024);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    bool ok = true;
    for (int rate : rates) {
        for (bool fromWindow : {true, false}) {
            ok = runUpdate(image, rate, fromWindow) && ok;
        }
        ok = bench::runCliUpdate(image, rate, bytesPerRecord) && ok;
    }
    return ok ? 0 : 1;
}
