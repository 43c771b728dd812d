// zeko-sim: ZEKO boards on pseudo-terminals, one per COM port, so the program can be run and
// shown without hardware. Prints every frame on the lines unless --quiet.
#include "BoardModel.h"
#include "PtyLine.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestavon;
using namespace kestavon::sim;
using SteadyClock = std::chrono::steady_clock;

namespace {

// After this long without a byte from the PC the line counts as quiet: a half frame is
// given up and unframed bytes are printed.
constexpr auto idleGap = std::chrono::milliseconds(250);
// Gap before bytes that follow a reply while the PC reads it.
constexpr auto followGap = std::chrono::milliseconds(5);

constexpr int exitBadArguments = 2;

struct PortOptions {
    int com = 0;
    int device = 1;
    std::vector<std::string> faults;
    std::optional<double> lateDelay;
    std::string link;
};

struct Options {
    bool quiet = false;
    std::string settingsFile;
    std::vector<PortOptions> ports;
};

const char* const usageText =
    "Aufruf: zeko-sim [--quiet] [--settings DATEI] --com N [--device NR] [--fault NAME]...\n"
    "                 [--late-delay SEKUNDEN] [--link PFAD] [--com N ...]...\n"
    "\n"
    "Stellt je --com eine ZEKO-Platine an ein Pseudo-Terminal.\n"
    "  --com N             COM-Port N (1 bis 255); die folgenden Optionen gelten für ihn\n"
    "  --device NR         Gerätenummer der Platine, 0 bis 255 (Vorgabe 1)\n"
    "  --fault NAME        Fehler einschalten (mehrfach möglich), siehe unten\n"
    "  --late-delay S      Verzögerung einer späten Antwort in Sekunden (Vorgabe 5)\n"
    "  --link PFAD         symbolische Verknüpfung PFAD auf das Pseudo-Terminal\n"
    "  --settings DATEI    Portzuordnung in diese INI-Datei schreiben ([PORTS] COM<n>=Pfad)\n"
    "  --quiet             keine Rahmen ausgeben\n"
    "  --help              diese Hilfe\n"
    "\n"
    "Ausgabe: je Port \"COM1 /dev/pts/5 -> PFAD\", dann \"ready\"; danach je Rahmen\n"
    "  \"COM1 PC>  AA 55 ...\" (empfangen), \"COM1 <ZEKO AA 55 ...\" (gesendet),\n"
    "  \"COM1 PC?  12 34\" (Bytes ohne Rahmen), \"COM1 line 9600,n,8,1\" (neue Einstellung).\n"
    "\n"
    "Befehle auf der Standardeingabe, eine Zeile je Befehl:\n"
    "  COM1 fault NAME [off]   Fehler ein- oder ausschalten\n"
    "  COM1 faults off         alle Fehler aus\n"
    "  COM1 device NR          Gerätenummer ändern\n"
    "\n"
    "Fehler:\n";

void printUsage(FILE* out) {
    std::fputs(usageText, out);
    for (const auto& f : faultNames()) {
        std::fprintf(out, "  %-14s %s\n", f.name, f.description);
    }
}

struct ArgumentError {
    std::string text;
};

std::string knownFaults() {
    std::string names;
    for (const auto& f : faultNames()) {
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    }
    return names;
}

int parseNumber(const std::string& option, const std::string& text, int min, int max) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used, 10);
        if (used == text.size() && value >= min && value <= max) {
            return static_cast<int>(value);
        }
    } catch (const std::exception&) {
    }
    throw ArgumentError{option + " erwartet eine ganze Zahl von " + std::to_string(min) + " bis " +
                        std::to_string(max) + ", nicht \"" + text + "\"."};
}

double parseSeconds(const std::string& option, const std::string& text) {
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && value >= 0 && value <= 86400) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw ArgumentError{option + " erwartet Sekunden von 0 bis 86400, nicht \"" + text + "\"."};
}

Options parseArguments(const std::vector<std::string>& args, bool& help) {
    Options options;
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw ArgumentError{arg + " ohne Wert."};
            }
            return args[++i];
        };
        const auto currentPort = [&]() -> PortOptions& {
            if (options.ports.empty()) {
                throw ArgumentError{arg + " gilt für den COM-Port davor; zuerst --com N angeben."};
            }
            return options.ports.back();
        };
        if (arg == "--help" || arg == "-h") {
            help = true;
            return options;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--settings") {
            options.settingsFile = value();
        } else if (arg == "--com") {
            const int com = parseNumber(arg, value(), 1, 255);
            for (const auto& p : options.ports) {
                if (p.com == com) {
                    throw ArgumentError{"COM" + std::to_string(com) + " ist doppelt angegeben."};
                }
            }
            options.ports.push_back({});
            options.ports.back().com = com;
        } else if (arg == "--device") {
            PortOptions& port = currentPort();
            port.device = parseNumber(arg, value(), 0, 255);
        } else if (arg == "--fault") {
            PortOptions& port = currentPort();
            const std::string& name = value();
            if (!faultByName(name)) {
                throw ArgumentError{"Unbekannter Fehler \"" + name +
                                    "\"; bekannt sind: " + knownFaults() + "."};
            }
            port.faults.push_back(name);
        } else if (arg == "--late-delay") {
            PortOptions& port = currentPort();
            port.lateDelay = parseSeconds(arg, value());
        } else if (arg == "--link") {
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{"--link erwartet einen Pfad."};
            }
            if (!linkPathUsable(path)) {
                throw ArgumentError{"--link " + path +
                                    ": dort liegt schon etwas, das keine symbolische "
                                    "Verknüpfung ist."};
            }
            port.link = std::filesystem::absolute(path).lexically_normal().string();
        } else {
            throw ArgumentError{"Unbekannte Option \"" + arg + "\"."};
        }
    }
    if (options.ports.empty()) {
        throw ArgumentError{"Kein COM-Port angegeben (--com N)."};
    }
    for (size_t a = 0; a < options.ports.size(); ++a) {
        for (size_t b = a + 1; b < options.ports.size(); ++b) {
            if (!options.ports[a].link.empty() && options.ports[a].link == options.ports[b].link) {
                throw ArgumentError{"--link " + options.ports[a].link + " ist doppelt angegeben."};
            }
        }
    }
    return options;
}

// ---- output

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        text += (text.empty() ? "" : " ") + std::string(buf);
    }
    return text;
}

// ---- the ports

struct Port {
    std::string name; // "COM1"
    std::unique_ptr<PtyLine> line;
    BoardModel board;
    struct Pending {
        std::vector<uint8_t> bytes;
        SteadyClock::time_point due;
    };
    std::deque<Pending> pending;
    SteadyClock::time_point lastDue{};
    std::vector<uint8_t> unwritten; // what the line did not take yet
    std::optional<SteadyClock::time_point> idleAt;
    std::optional<LineSettings> settingsSeen;

    explicit Port(uint8_t device) : board(device) {}
};

class Simulator {
public:
    Simulator(std::vector<std::unique_ptr<Port>> ports, bool quiet)
        : ports_(std::move(ports)), quiet_(quiet) {}

    int run(int stopFd);

private:
    void onInput(Port& port);
    void printEvents(Port& port);
    void collectOutput(Port& port, SteadyClock::time_point now);
    void sendDue(Port& port, SteadyClock::time_point now);
    void flushUnwritten(Port& port);
    void onCommand(const std::string& line);
    std::optional<SteadyClock::time_point> nextWake() const;

    std::vector<std::unique_ptr<Port>> ports_;
    bool quiet_;
    std::string stdinBuffer_;
};

void Simulator::printEvents(Port& port) {
    for (const LineEvent& e : port.board.takeEvents()) {
        if (quiet_) {
            continue;
        }
        switch (e.kind) {
        case LineEvent::Kind::Received:
            printLine(port.name + " PC>  " + hexBytes(e.bytes));
            break;
        case LineEvent::Kind::Unframed:
            printLine(port.name + " PC?  " + hexBytes(e.bytes));
            break;
        case LineEvent::Kind::Sent:
            break; // printed when the bytes leave (a late reply later)
        }
    }
}

void Simulator::collectOutput(Port& port, SteadyClock::time_point now) {
    for (OutputChunk& chunk : port.board.takeOutput()) {
        auto due = now + std::chrono::duration_cast<SteadyClock::duration>(
                             std::chrono::duration<double>(chunk.delay));
        if (chunk.followsRead) {
            due = std::max(due, port.lastDue + followGap);
        }
        due = std::max(due, port.lastDue);
        port.lastDue = due;
        port.pending.push_back({std::move(chunk.bytes), due});
    }
}

void Simulator::onInput(Port& port) {
    const std::vector<uint8_t> bytes = port.line->readAvailable();
    if (bytes.empty()) {
        return;
    }
    // The program sets the line before it sends; read it as the board would meet it.
    const LineSettings settings = port.line->lineSettings();
    if (!port.settingsSeen || !(*port.settingsSeen == settings)) {
        port.settingsSeen = settings;
        port.board.setLineSettings(settings);
        if (!quiet_) {
            printLine(port.name + " line " + settings.toString().toStdString());
        }
    }
    const auto now = SteadyClock::now();
    for (uint8_t b : bytes) {
        port.board.receive(b);
    }
    printEvents(port);
    collectOutput(port, now);
    port.idleAt = now + idleGap;
}

void Simulator::flushUnwritten(Port& port) {
    if (port.unwritten.empty()) {
        return;
    }
    const size_t n = port.line->write(port.unwritten.data(), port.unwritten.size());
    port.unwritten.erase(port.unwritten.begin(),
                         port.unwritten.begin() + static_cast<std::ptrdiff_t>(n));
}

void Simulator::sendDue(Port& port, SteadyClock::time_point now) {
    while (!port.pending.empty() && port.pending.front().due <= now) {
        Port::Pending chunk = std::move(port.pending.front());
        port.pending.pop_front();
        if (!quiet_) {
            printLine(port.name + " <ZEKO " + hexBytes(chunk.bytes));
        }
        port.unwritten.insert(port.unwritten.end(), chunk.bytes.begin(), chunk.bytes.end());
        flushUnwritten(port);
    }
}

std::optional<SteadyClock::time_point> Simulator::nextWake() const {
    std::optional<SteadyClock::time_point> wake;
    const auto consider = [&wake](SteadyClock::time_point t) {
        if (!wake || t < *wake) {
            wake = t;
        }
    };
    for (const auto& port : ports_) {
        if (!port->pending.empty()) {
            consider(port->pending.front().due);
        }
        if (port->idleAt) {
            consider(*port->idleAt);
        }
    }
    return wake;
}

void Simulator::onCommand(const std::string& line) {
    std::istringstream in(line);
    std::string portName, verb, arg, extra;
    in >> portName >> verb >> arg >> extra;
    if (portName.empty()) {
        return;
    }
    const auto it = std::find_if(ports_.begin(), ports_.end(),
                                 [&](const auto& p) { return p->name == portName; });
    if (it == ports_.end()) {
        std::fprintf(stderr, "zeko-sim: %s gibt es hier nicht.\n", portName.c_str());
        return;
    }
    BoardModel& board = (*it)->board;
    if (verb == "fault" && !arg.empty() && (extra.empty() || extra == "on" || extra == "off")) {
        if (!board.setFault(arg, extra != "off")) {
            std::fprintf(stderr, "zeko-sim: unbekannter Fehler \"%s\"; bekannt sind: %s.\n",
                         arg.c_str(), knownFaults().c_str());
            return;
        }
    } else if (verb == "faults" && arg == "off") {
        board.clearFaults();
    } else if (verb == "device" && !arg.empty()) {
        try {
            board.setZekoNo(static_cast<uint8_t>(parseNumber("device", arg, 0, 255)));
        } catch (const ArgumentError& e) {
            std::fprintf(stderr, "zeko-sim: %s\n", e.text.c_str());
            return;
        }
    } else {
        std::fprintf(stderr, "zeko-sim: unbekannter Befehl \"%s\".\n", line.c_str());
        return;
    }
    std::string faults;
    for (Fault f : board.faults()) {
        faults += std::string(" ") + faultName(f);
    }
    printLine(portName + " device " + std::to_string(board.zekoNo()) + " faults" +
              (faults.empty() ? std::string(" none") : faults));
}

int Simulator::run(int stopFd) {
    bool readStdin = true;
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({readStdin ? STDIN_FILENO : -1, POLLIN, 0});
        for (const auto& port : ports_) {
            const short events =
                static_cast<short>(POLLIN | (port->unwritten.empty() ? 0 : POLLOUT));
            fds.push_back({port->line->masterFd(), events, 0});
        }
        int timeoutMs = -1;
        if (const auto wake = nextWake()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(*wake - SteadyClock::now());
            timeoutMs = static_cast<int>(std::max<int64_t>(wait.count(), 0));
        }
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "zeko-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            return 0;
        }
        if (ready > 0 && fds[1].revents != 0) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                readStdin = false; // closed or not there: the boards run on
            } else {
                stdinBuffer_.append(buffer, static_cast<size_t>(n));
                size_t end;
                while ((end = stdinBuffer_.find('\n')) != std::string::npos) {
                    onCommand(stdinBuffer_.substr(0, end));
                    stdinBuffer_.erase(0, end + 1);
                }
            }
        }
        for (size_t i = 0; i < ports_.size(); ++i) {
            Port& port = *ports_[i];
            const short revents = ready > 0 ? fds[i + 2].revents : 0;
            if ((revents & POLLIN) != 0) {
                onInput(port);
            }
            if ((revents & POLLOUT) != 0) {
                flushUnwritten(port);
            }
        }
        const auto now = SteadyClock::now();
        for (const auto& port : ports_) {
            if (port->idleAt && *port->idleAt <= now) {
                port->idleAt.reset();
                port->board.lineIdle();
                printEvents(*port);
                collectOutput(*port, now);
            }
            sendDue(*port, now);
        }
    }
}

// ---- signals

int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
}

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
    std::signal(SIGPIPE, SIG_IGN);
    // Run in the background of a terminal, a read of standard input fails instead of
    // stopping the program.
    std::signal(SIGTTIN, SIG_IGN);
}

void writePortMap(const std::string& file, const std::vector<std::unique_ptr<Port>>& ports) {
    QSettings store(QString::fromStdString(file), QSettings::IniFormat);
    for (const auto& port : ports) {
        const std::string& path =
            port->line->linkPath().empty() ? port->line->slavePath() : port->line->linkPath();
        store.setValue(QStringLiteral("PORTS/") + QString::fromStdString(port->name),
                       QString::fromStdString(path));
    }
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

    std::vector<std::unique_ptr<Port>> ports;
    try {
        installSignals();
        for (const PortOptions& o : options.ports) {
            auto port = std::make_unique<Port>(static_cast<uint8_t>(o.device));
            port->name = "COM" + std::to_string(o.com);
            port->line = std::make_unique<PtyLine>();
            for (const std::string& fault : o.faults) {
                port->board.setFault(fault);
            }
            if (o.lateDelay) {
                port->board.setLateDelay(*o.lateDelay);
            }
            if (!o.link.empty()) {
                port->line->createLink(o.link);
            }
            ports.push_back(std::move(port));
        }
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

    Simulator simulator(std::move(ports), options.quiet);
    return simulator.run(stopPipe[0]);
}
