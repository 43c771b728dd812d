// zeko-sim: ZEKO boards on pseudo-terminals, one per COM port, so the program can be run and
// shown without hardware. Prints every frame on the lines unless --quiet. With --pace each
// line takes as long as a real RS-232 line at its baud rate.
#include "BoardModel.h"
#include "PtyLine.h"
#include "RecordsFile.h"
#include "SimCommands.h"
#include "SimLoop.h"
#include "SimOptions.h"

#include <QSettings>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace kestavon;
using namespace kestavon::sim;

namespace {

// Turns the command line into a set of simulated boards, each behind its own pseudo-terminal, and
// runs them in one loop. main parses the options, installs the signal handling, builds a Port for
// each PortOptions entry, writes the port map if asked, prints the ports and then hands them to
// Simulator::run, whose result is the exit status. The signal handler shares only stopPipe with
// the rest: it writes a byte, and the loop is given the read end. Bad arguments exit with 2, a
// failed set-up with 1.
constexpr int exitBadArguments = 2;

// Flushed per line because stdout into a pipe or file is fully buffered: a reader waiting for
// "ready" would otherwise not see it.
void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---- signals

int stopPipe[2] = {-1, -1};

// Does no more than write(), which is async-signal-safe. The write end does not block, so a full
// pipe drops the byte instead of hanging the handler.
extern "C" void onStopSignal(int) {
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
}

// The pipe comes before the handlers, which would otherwise write to descriptor -1.
void installSignals() {
    if (pipe(stopPipe) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    for (int fd : stopPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a pipe whose reader has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Run in the background of a terminal, a read of standard input fails instead of
    // stopping the program.
    std::signal(SIGTTIN, SIG_IGN);
}

// Stores one key per port: COM3 goes under PORTS/COM3, with its link if it has one, otherwise the
// pseudo-terminal's own path.
void writePortMap(const std::string& file, const std::vector<std::unique_ptr<Port>>& ports) {
    QSettings store(QString::fromStdString(file), QSettings::IniFormat);
    for (const auto& port : ports) {
        const std::string& path =
            port->line->linkPath().empty() ? port->line->slavePath() : port->line->linkPath();
        store.setValue(QStringLiteral("PORTS/") + QString::fromStdString(port->name),
                       QString::fromStdString(path));
    }
    // QSettings writes late and reports errors only through status(), so the check needs the sync
    // first.
    store.sync();
    if (store.status() != QSettings::NoError) {
        throw std::runtime_error("Die Einstellungsdatei " + file + " lässt sich nicht schreiben");
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        bool help = false;
        options = parseArguments(std::vector<std::string>(argv + 1, argv + argc), help);
        if (help) {
            printUsage(stdout);
            return 0;
        }
    } catch (const ArgumentError& e) {
        std::fprintf(stderr, "zeko-sim: %s\nHilfe: zeko-sim --help\n", e.text.c_str());
        return exitBadArguments;
    }

#ifdef __linux__
    // Wake-ups to the microsecond: an answer byte at 115200 baud takes 95 of them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif

    std::vector<std::unique_ptr<Port>> ports;
    try {
        installSignals();
        for (const PortOptions& o : options.ports) {
            auto port = std::make_unique<Port>(static_cast<uint8_t>(o.device));
            port->name = "COM" + std::to_string(o.com);
            port->line = std::make_unique<PtyLine>();
            port->imagePath = o.image;
            for (const std::string& fault : o.faults) {
                port->board.setFault(fault);
            }
            if (o.twiceDelay) {
                port->board.setTwiceDelay(*o.twiceDelay);
            }
            if (o.lateDelay) {
                port->board.setLateDelay(*o.lateDelay);
            }
            if (!o.records.empty()) {
                RecordFileSystem& records = port->board.records();
                records.setRecords(loadRecords(o.records, records.capacity()));
            }
            port->recordsOutPath = o.recordsOut;
            // Read after the records are loaded, so that the load itself does not count as a later
            // change.
            port->recordsSaved = port->board.records().changes();
            if (!o.modes.empty()) {
                // Of several modes only the last is started here.
                startMode(port->board, o.modes.back());
            }
            if (!o.link.empty()) {
                port->line->createLink(o.link);
            }
            ports.push_back(std::move(port));
        }
        // Needs the finished loop: the map names the links created there.
        if (!options.settingsFile.empty()) {
            writePortMap(options.settingsFile, ports);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeko-sim: %s.\n", e.what());
        return 1;
    }

    for (const auto& port : ports) {
        printLine(port->name + " " + port->line->slavePath() +
                  (port->line->linkPath().empty() ? "" : " -> " + port->line->linkPath()));
    }
    printLine("ready");

    // Takes the ports over; the local vector must not be used after this.
    Simulator simulator(std::move(ports), options.quiet, options.pace);
    return simulator.run(stopPipe[0]);
}
