// One command exchange with a board that answers at once, and a wait for a board that stays
// silent, over a pseudo-terminal with the real serial layer against zeko-sim. The exchanges
// run in blocks, one way after the other on the same line, so every way sees the same load:
//   program      SendTxDBuffer on the open port
//   client       the minimal client (plain write, poll and read) on the open port
//   program+open openCommandLink opens the port, SendTxDBuffer, closeMainPort closes it
//   main window  a click on Up: the port is looked up in the settings file and opens, the
//                frame is exchanged, the port closes
//   client+open  the minimal client opening and closing the line around each exchange
//   client+hold  the same, holding the line as the program does: lock-file look-ups,
//                TIOCEXCL and flock on open, TIOCNXCL on close
// Then the window's click once more, click by click in turns with the port looking at the
// settings file on every open in place of the window's watch on it, beside what one look-up
// of the port map costs either way.
//
//   bench_exchange [exchanges]     (default 1000 a way)
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "LinkFields.h"
#include "MinimalClient.h"
#include "RecordingPanel.h"
#include "SettingsFileWatch.h"
#include "SimProcess.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestavon;

namespace {

constexpr int blockSize = 50;
constexpr int replyTimeoutMs = 3000;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

struct Way {
    const char* name;
    std::function<void()> beginBlock;
    std::function<bool()> exchange;
    std::function<void()> endBlock;
    std::vector<double> micros{};
    double cpu = 0;
    int failed = 0;
};

// The CPU time of one look-up of the port map as the port makes it on every open, with the
// settings file watched and with a look at the file, in turns of blocks. Returns {watched,
// looked at} in seconds a look-up.
std::pair<double, double> portMapCost(const QString& settingsFile) {
    constexpr int blocks = 20;
    constexpr int callsABlock = 5000;
    QSettings store(settingsFile, QSettings::IniFormat);
    store.setValue("PORTS/COM1", "/dev/null");
    store.sync();
    const SettingsFileWatch watch(settingsFile);
    const std::function<PortMap()> watched = PortMap::reader(store, watch.count());
    const std::function<PortMap()> looked = PortMap::reader(store);
    double cpu[2] = {0, 0};
    for (int block = 0; block < blocks; ++block) {
        int which = 0;
        for (const auto* read : {&watched, &looked}) {
            const double cpu0 = bench::cpuSeconds();
            for (int i = 0; i < callsABlock; ++i) {
                (*read)();
            }
            cpu[which++] += bench::cpuSeconds() - cpu0;
        }
    }
    return {cpu[0] / (blocks * callsABlock), cpu[1] / (blocks * callsABlock)};
}

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "1", "--device", "1", "--com", "2",
                                         "--device", "1", "--fault", "silent"});
    const PortMap ports(std::map<int, QString>(sim.ports()));
    const QString line = ports.devicePath(1);
    test::RecordingPanel panel;
    SystemClock clock;
    CommLink link(panel, clock, std::make_unique<DeviceSerialPort>(ports));

    QTemporaryDir dir;
    bench::BenchWindow window(dir.filePath("Kestavon.conf"), clock, sim.ports());
    window.setField("SerialComm_Port", "1");
    const QStringList& messages = window.messages;
    auto* up = window.child<QPushButton>("btn_KeyUp");

    const Frame request = buildRequest(1, cmdKeyUp, 0);
    const std::vector<uint8_t> requestBytes(request.begin(), request.end());
    const auto clientExchange = [&](bench::MinimalClient& client) {
        const std::vector<uint8_t> reply =
            client.exchange(requestBytes, frameLength, replyTimeoutMs);
        Frame f{};
        if (reply.size() != f.size()) {
            return false;
        }
        std::copy(reply.begin(), reply.end(), f.begin());
        return checkReply(f, request) == status::correct;
    };
    std::unique_ptr<bench::MinimalClient> client;
    long clientCalls = 0;
    long clientExchanges = 0;

    std::vector<Way> ways;
    ways.push_back({"program", [&] { openCommandLink(link); },
                    [&] { return link.SendTxDBuffer(1, cmdKeyUp, 0); },
                    [&] { link.closeMainPort(); }});
    ways.push_back({"client", [&] { client = std::make_unique<bench::MinimalClient>(line, 9600); },
                    [&] {
                        ++clientExchanges;
                        return clientExchange(*client);
                    },
                    [&] {
                        clientCalls += client->systemCalls();
                        client.reset();
                    }});
    ways.push_back({"program+open", [] {},
                    [&] {
                        openCommandLink(link);
                        const bool ok = link.SendTxDBuffer(1, cmdKeyUp, 0);
                        link.closeMainPort();
                        return ok;
                    },
                    [] {}});
    ways.push_back({"main window", [] {},
                    [&] {
                        up->click();
                        return messages.isEmpty();
                    },
                    [] {}});
    ways.push_back({"client+open", [] {},
                    [&] {
                        bench::MinimalClient c(line, 9600);
                        return clientExchange(c);
                    },
                    [] {}});
    ways.push_back({"client+hold", [] {},
                    [&] {
                        bench::MinimalClient c(line, 9600,
                                               bench::MinimalClient::Holding::likeTheProgram);
                        return clientExchange(c);
                    },
                    [] {}});

    for (int done = 0; done < exchanges; done += blockSize) {
        const int n = std::min(blockSize, exchanges - done);
        for (Way& way : ways) {
            way.beginBlock();
            const double cpu0 = bench::cpuSeconds();
            for (int i = 0; i < n; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                way.failed += way.exchange() ? 0 : 1;
                const auto t1 = std::chrono::steady_clock::now();
                way.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
            way.cpu += bench::cpuSeconds() - cpu0;
            way.endBlock();
        }
    }

    std::printf("command exchange over a pseudo-terminal, %d exchanges a way, in blocks of %d\n",
                exchanges, blockSize);
    const double clientMedian = percentile(ways[1].micros, 0.5);
    const double clientOpenMedian = percentile(ways[4].micros, 0.5);
    const double clientHoldMedian = percentile(ways[5].micros, 0.5);
    int failed = 0;
    for (const Way& way : ways) {
        const double median = percentile(way.micros, 0.5);
        const bool opens = &way >= &ways[2];
        const QString ratio =
            opens ? QStringLiteral("%1 of the client+open, %2 of the client+hold")
                        .arg(median / clientOpenMedian, 0, 'f', 3)
                        .arg(median / clientHoldMedian, 0, 'f', 3)
                  : QStringLiteral("%1 of the client").arg(median / clientMedian, 0, 'f', 3);
        std::printf("  %-12s median %7.1f us (%s), 99th percentile %7.1f us, max %8.1f us, "
                    "CPU %6.1f us an exchange%s\n",
                    way.name, median, qPrintable(ratio), percentile(way.micros, 0.99),
                    percentile(way.micros, 1.0), way.cpu / exchanges * 1e6,
                    way.failed ? " FAILED" : "");
        failed += way.failed;
    }
    std::printf("  client system calls an exchange: %.2f\n",
                static_cast<double>(clientCalls) / std::max(1L, clientExchanges));

    // The window's watch on the settings file against a look at the file on every open: the
    // same window's click, the two in turns click by click, each click's time and CPU time.
    // A pair is one click each way, one after the other; the median of the pairs'
    // differences holds where a click's CPU time scatters.
    {
        std::vector<double> micros[2];
        std::vector<double> cpu[2];
        for (int i = 0; i < 2 * exchanges; ++i) {
            // Every other pair begins with the look, so neither always comes second.
            const int look = (i % 2) ^ ((i / 2) % 2);
            window.lookAtTheFile = look == 1;
            const double cpu0 = bench::cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            up->click();
            const auto t1 = std::chrono::steady_clock::now();
            cpu[look].push_back((bench::cpuSeconds() - cpu0) * 1e6);
            micros[look].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        window.lookAtTheFile = false;
        std::vector<double> cpuApart;
        std::vector<double> microsApart;
        for (size_t i = 0; i < cpu[0].size(); ++i) {
            cpuApart.push_back(cpu[1][i] - cpu[0][i]);
            microsApart.push_back(micros[1][i] - micros[0][i]);
        }
        const double watchCpu = percentile(cpu[0], 0.5);
        const double watchMicros = percentile(micros[0], 0.5);
        const double lookCpu = percentile(cpuApart, 0.5);
        const double lookMicros = percentile(microsApart, 0.5);
        const auto [watchedMap, lookedMap] = portMapCost(dir.filePath("Map.conf"));
        std::printf("the Up click, %d clicks a way in turns: watching the settings file median "
                    "%.1f us, CPU %.1f us; looking at it on every open: %+.1f us (%+.3f %%), CPU "
                    "%+.2f us (%+.2f %%) a click, medians of the pairs\n",
                    exchanges, watchMicros, watchCpu, lookMicros, 100.0 * lookMicros / watchMicros,
                    lookCpu, 100.0 * lookCpu / watchCpu);
        std::printf("the port map's look-up alone: CPU %.2f us watching the settings file, %.2f us "
                    "looking at it\n",
                    watchedMap * 1e6, lookedMap * 1e6);
    }
    for (const QString& m : messages) {
        std::printf("  message: %s\n", qPrintable(m));
    }

    // A board that never answers: the whole time-out is spent waiting on the device.
    panel.fields[Field::SerialComm_Port] = "2";
    panel.fields[Field::SerialComm_Timeout] = "3";
    openCommandLink(link);
    const double cpuWaitBefore = bench::cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    const bool answered = link.SendTxDBuffer(1, cmdKeyUp, 0);
    const auto w1 = std::chrono::steady_clock::now();
    const double cpuWait = bench::cpuSeconds() - cpuWaitBefore;
    link.closeMainPort();
    std::printf("wait for a silent board, time-out 3 s: %s after %.3f s, CPU %.2f ms\n",
                answered ? "answered (unexpected)" : "no answer",
                std::chrono::duration<double>(w1 - w0).count(), cpuWait * 1e3);
    // This machine's floor for such a wait: the minimal client polling the same silent line
    // in the same slices, which is all a program that keeps its window up can do. (Waking
    // every slice is most of it: one poll of the whole 3 s costs a fraction of a millisecond.)
    {
        bench::MinimalClient silent(ports.devicePath(2), 9600);
        const double cpuSlicesBefore = bench::cpuSeconds();
        const bool came = silent.waitInSlices(replyTimeoutMs, CommLink::maxWaitSliceMs);
        std::printf("the minimal client waiting as long in %d ms slices: CPU %.2f ms%s\n",
                    CommLink::maxWaitSliceMs, (bench::cpuSeconds() - cpuSlicesBefore) * 1e3,
                    came ? " (a byte came, unexpected)" : "");
    }

    // The same wait from a click in the main window, which keeps painting meanwhile.
    window.setField("SerialComm_Port", "2");
    const double cpuWindowBefore = bench::cpuSeconds();
    const auto g0 = std::chrono::steady_clock::now();
    up->click();
    const auto g1 = std::chrono::steady_clock::now();
    const double cpuWindow = bench::cpuSeconds() - cpuWindowBefore;
    std::printf("the same wait from the main window's Up button: %.3f s, CPU %.2f ms\n",
                std::chrono::duration<double>(g1 - g0).count(), cpuWindow * 1e3);
    return failed == 0 && !answered ? 0 : 1;
}
