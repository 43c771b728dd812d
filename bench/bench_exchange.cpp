// One command exchange with a board that answers at once, and a wait for a board that stays
// silent, over a pseudo-terminal with the real serial layer against zeko-sim.
//
//   bench_exchange [exchanges]     (default 2000)
#include "BenchSupport.h"
#include "CommLink.h"
#include "QtSerialPort.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "frmKestavon.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kestavon;

namespace {
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}
} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;

    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "1", "--device", "1", "--com", "2",
                                         "--device", "1", "--fault", "silent"});
    test::RecordingPanel panel;
    SystemClock clock;
    CommLink link(panel, clock,
                  std::make_unique<QtSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));

    link.SerialCommPort(true);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(exchanges));
    int failed = 0;
    const double cpuBefore = bench::cpuSeconds();
    for (int i = 0; i < exchanges; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        failed += link.SendTxDBuffer(1, cmdKeyUp, 0) ? 0 : 1;
        const auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const double cpuExchanges = bench::cpuSeconds() - cpuBefore;
    link.SerialCommPort(false);

    std::printf("command exchange over a pseudo-terminal, %d exchanges (%d failed)\n", exchanges,
                failed);
    std::printf("  median %.1f us, 99th percentile %.1f us, max %.1f us\n", percentile(micros, 0.5),
                percentile(micros, 0.99), percentile(micros, 1.0));
    std::printf("  CPU per exchange %.1f us\n", cpuExchanges / exchanges * 1e6);

    // A board that never answers: the whole time-out is spent waiting on the device.
    panel.fields[Field::SerialComm_Port] = "2";
    panel.fields[Field::SerialComm_Timeout] = "3";
    link.SerialCommPort(true);
    const double cpuWaitBefore = bench::cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    const bool answered = link.SendTxDBuffer(1, cmdKeyUp, 0);
    const auto w1 = std::chrono::steady_clock::now();
    const double cpuWait = bench::cpuSeconds() - cpuWaitBefore;
    link.SerialCommPort(false);
    std::printf("wait for a silent board, time-out 3 s: %s after %.3f s, CPU %.2f ms\n",
                answered ? "answered (unexpected)" : "no answer",
                std::chrono::duration<double>(w1 - w0).count(), cpuWait * 1e3);

    // The same wait from a click in the main window, which keeps painting meanwhile.
    QTemporaryDir dir;
    QSettings store(dir.filePath("Kestavon.conf"), QSettings::IniFormat);
    store.setValue("SERIALCOMM/PORT", "2");
    frmKestavon window(
        store, clock, std::make_unique<QtSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    window.Form_Load();
    window.show();
    QApplication::processEvents();
    const double cpuWindowBefore = bench::cpuSeconds();
    const auto g0 = std::chrono::steady_clock::now();
    window.findChild<QPushButton*>("btn_KeyUp")->click();
    const auto g1 = std::chrono::steady_clock::now();
    const double cpuWindow = bench::cpuSeconds() - cpuWindowBefore;
    std::printf("the same wait from the main window's Up button: %.3f s, CPU %.2f ms\n",
                std::chrono::duration<double>(g1 - g0).count(), cpuWindow * 1e3);
    return failed == 0 && !answered ? 0 : 1;
}
