// zeko-sim: ZEKO boards on pseudo-terminals, one per COM port, so the program can be run and
// shown without hardware. Prints every frame on the lines unless --quiet. With --pace each
// line takes as long as a real RS-232 line at its baud rate.
#include "BoardModel.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "PtyLine.h"
#include "RecordsFile.h"
#include "UpdateMode.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace kestavon;
using namespace kestavon::sim;
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Nanos = std::chrono::nanoseconds;

namespace {

// After this long without a byte from the PC the line counts as quiet: a half frame is
// given up and unframed bytes are printed.
constexpr auto idleGap = std::chrono::milliseconds(250);
// Gap before bytes that follow a reply while the PC reads it.
constexpr auto followGap = std::chrono::milliseconds(5);
// A paced byte takes as many bits as the board's mode reads: start bit, 8 data bits, parity
// bit, stop bit on the command and update line, which runs with even parity even where the
// pseudo-terminal drops the bit; no parity bit in the bootstrap mode.
// Waking from a sleep comes some tens of microseconds late, and at 115200 baud a byte takes
// 95: the last stretch before a paced answer is complete is waited out awake.
constexpr auto spinMargin = std::chrono::microseconds(80);

constexpr int exitBadArguments = 2;

// The rates a board can be told to update at (cmdFirmwareStart).
constexpr int32_t updateRates[] = {9600, 19200, 38400, 115200};

struct PortOptions {
    int com = 0;
    int device = 1;
    std::vector<std::string> faults;
    std::optional<double> lateDelay;
    std::string link;
    std::optional<int32_t> updateRate;
    UpdateAck updateAck = UpdateAck::Addressed;
    bool bootstrap = false;
    std::string image;
    std::string records;    // loaded at start
    std::string recordsOut; // written back after each change
    std::string ddcMode;    // "--ddc" or "--dvi": the board starts in that DDC mode
};

struct Options {
    bool quiet = false;
    bool pace = false;
    std::string settingsFile;
    std::vector<PortOptions> ports;
};

const char* const usageText =
    "Aufruf: zeko-sim [--quiet] [--pace] [--settings DATEI] --com N [--device NR]\n"
    "                 [--fault NAME]... [--late-delay SEKUNDEN] [--link PFAD]\n"
    "                 [--update RATE | --update-ring RATE | --ddc | --dvi | --bootstrap]\n"
    "                 [--image DATEI] [--records DATEI] [--records-out DATEI]\n"
    "                 [--com N ...]...\n"
    "\n"
    "Stellt je --com eine ZEKO-Platine an ein Pseudo-Terminal.\n"
    "  --com N             COM-Port N (1 bis 255); die folgenden Optionen gelten für ihn\n"
    "  --device NR         Gerätenummer der Platine, 0 bis 255 (Vorgabe 1)\n"
    "  --fault NAME        Fehler einschalten (mehrfach möglich), siehe unten\n"
    "  --late-delay SEKUNDEN  Verzögerung einer späten Antwort (Vorgabe 5)\n"
    "  --link PFAD         symbolische Verknüpfung PFAD auf das Pseudo-Terminal\n"
    "  --update RATE       Platine wartet von Anfang an auf ein Firmware-Update mit RATE Baud\n"
    "                      (9600, 19200, 38400, 115200), Quittung mit einem Byte\n"
    "  --update-ring RATE  ebenso, Quittung als Echo der Zeile (Ring)\n"
    "  --ddc               Platine gibt jedes Byte sofort zurück (DDC-Download) und behält\n"
    "                      die Bytes einer Übertragung\n"
    "  --dvi               Platine nimmt DVI/LVDS-Datensätze an (12 Bytes, 9600,n,8,1) und\n"
    "                      quittiert jeden mit FA; ihr DDC-Speicher hat 32 KiB\n"
    "  --bootstrap         Prozessor der Platine im seriellen Bootstrap-Modus (56000,n,8,1):\n"
    "                      wartet auf das Nullbyte, die Lader und die Hauptdatei\n"
    "  --image DATEI       jedes gespeicherte Firmware-Abbild (binär, ab Adresse 0) in DATEI\n"
    "                      schreiben; ebenso nach einer DDC-Übertragung die Bytes (--ddc) oder\n"
    "                      den ganzen DDC-Speicher (--dvi)\n"
    "  --records DATEI     Datensätze des Dateisystems beim Start aus DATEI laden\n"
    "                      (File-System-Datei, .ksf)\n"
    "  --records-out DATEI Datensätze nach jeder Änderung in DATEI schreiben, sobald die\n"
    "                      Leitung ruhig ist\n"
    "  --settings DATEI    Portzuordnung in diese INI-Datei schreiben ([PORTS] COM<n>=Pfad)\n"
    "  --pace              Bytes so schnell wie auf einer echten Leitung: 11 Bit je Byte bei\n"
    "                      der eingestellten Baudrate, in beide Richtungen\n"
    "  --quiet             keine Rahmen und Zeilen ausgeben\n"
    "  --help              diese Hilfe\n"
    "\n"
    "Ausgabe: je Port \"COM1 /dev/pts/5 -> PFAD\", dann \"ready\"; danach je Rahmen\n"
    "  \"COM1 PC>  AA 55 ...\" (empfangen), \"COM1 <ZEKO AA 55 ...\" (gesendet),\n"
    "  \"COM1 PC?  12 34\" (Bytes ohne Rahmen), \"COM1 line 9600,8,1 ...\" (neue Einstellung;\n"
    "  die Parität steht nicht darin: ein Pseudo-Terminal überträgt keine),\n"
    "  \"COM1 note TEXT\" (Update begonnen, Sicherheitszeile, Abbild gespeichert, ...),\n"
    "  \"COM1 image DATEI\" (Abbild geschrieben), \"COM1 records DATEI N\" (N Datensätze\n"
    "  geschrieben oder geladen). Mit --quiet nur note, image und records.\n"
    "\n"
    "Beispiel: zwei Platinen, die auf COM2 antwortet spät, und eine Verknüpfung für COM1:\n"
    "  zeko-sim --com 1 --device 1 --link /tmp/zeko/COM1 --com 2 --device 5 --fault late \\\n"
    "           --late-delay 2\n"
    "Beenden: Strg+C (oder das Signal TERM); die Verknüpfungen werden dabei entfernt.\n"
    "\n"
    "Befehle auf der Standardeingabe, eine Zeile je Befehl:\n"
    "  COM1 fault NAME [off]   Fehler ein- oder ausschalten (reject-once ohne =N: alle aus)\n"
    "  COM1 faults off         alle Fehler aus\n"
    "  COM1 device NR          Gerätenummer ändern\n"
    "  COM1 update RATE [ring] auf ein Firmware-Update mit RATE Baud warten\n"
    "  COM1 ddc | dvi          in den DDC-Echo- oder den DVI/LVDS-Modus wechseln\n"
    "  COM1 command            zurück zu den Kommandorahmen\n"
    "  COM1 bootstrap          Platine in den Bootstrap-Modus setzen (wie nach einem Reset)\n"
    "  COM1 records save DATEI Datensätze in DATEI schreiben\n"
    "  COM1 records load DATEI Datensätze aus DATEI laden (ersetzt alle)\n"
    "\n"
    "Fehler der Kommandoantworten:\n";

const char* const usageBootstrapFaults =
    "\n"
    "Fehler im Bootstrap-Modus (N: Index des Lader-Bytes ab 0, oder Zeile der Hauptdatei\n"
    "ab 1):\n";

const char* const usageRecordFaults =
    "\n"
    "Fehler der Datensatz-Kommandos (N: das N-te Kommando, gezählt ab dem Einschalten\n"
    "des Fehlers):\n";

const char* const usageUpdateFaults =
    "\n"
    "Fehler der Update-Quittungen (N: Nummer der Datenzeile, ab 1 nach der öffnenden\n"
    "Sicherheitszeile, 0 ist diese selbst):\n";

// The DDC modes count from 1 again after the line was quiet (a new transfer).
const char* const usageDdcFaults = "\nFehler des DDC-Echos (N: Nummer des Bytes, ab 1):\n";
const char* const usageDviLvdsFaults =
    "\nFehler der DVI/LVDS-Quittungen (N: Nummer des Datensatzes, ab 1):\n";

void printUsage(FILE* out) {
    std::fputs(usageText, out);
    for (FaultArea area : {FaultArea::Command, FaultArea::Update, FaultArea::Ddc,
                           FaultArea::DviLvds, FaultArea::Records, FaultArea::Bootstrap}) {
        if (area == FaultArea::Update) {
            std::fputs(usageUpdateFaults, out);
        } else if (area == FaultArea::Ddc) {
            std::fputs(usageDdcFaults, out);
        } else if (area == FaultArea::DviLvds) {
            std::fputs(usageDviLvdsFaults, out);
        } else if (area == FaultArea::Records) {
            std::fputs(usageRecordFaults, out);
        } else if (area == FaultArea::Bootstrap) {
            std::fputs(usageBootstrapFaults, out);
        }
        for (const auto& f : faultNames()) {
            if (f.area == area) {
                std::fprintf(out, "  %-17s %s\n", faultUsage(f).c_str(), f.description);
            }
        }
    }
}

struct ArgumentError {
    std::string text;
};

std::string knownFaults() {
    std::string names;
    for (const auto& f : faultNames()) {
        names += (names.empty() ? "" : ", ") + faultUsage(f);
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

int32_t parseUpdateRate(const std::string& option, const std::string& text) {
    for (int32_t rate : updateRates) {
        if (text == std::to_string(rate)) {
            return rate;
        }
    }
    throw ArgumentError{option + " erwartet 9600, 19200, 38400 oder 115200, nicht \"" + text +
                        "\"."};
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
        } else if (arg == "--pace") {
            options.pace = true;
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
            if (!parseFault(name)) {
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
        } else if (arg == "--update" || arg == "--update-ring") {
            PortOptions& port = currentPort();
            port.updateRate = parseUpdateRate(arg, value());
            port.updateAck = arg == "--update-ring" ? UpdateAck::Ring : UpdateAck::Addressed;
        } else if (arg == "--ddc" || arg == "--dvi") {
            currentPort().ddcMode = arg;
        } else if (arg == "--bootstrap") {
            currentPort().bootstrap = true;
        } else if (arg == "--image") {
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{"--image erwartet einen Dateinamen."};
            }
            const std::filesystem::path file = std::filesystem::absolute(path).lexically_normal();
            std::error_code error;
            if (!std::filesystem::is_directory(file.parent_path(), error)) {
                throw ArgumentError{"--image " + path + ": den Ordner " +
                                    file.parent_path().string() + " gibt es nicht."};
            }
            if (std::filesystem::is_directory(file, error)) {
                throw ArgumentError{"--image " + path + " ist ein Ordner, keine Datei."};
            }
            port.image = file.string();
        } else if (arg == "--records" || arg == "--records-out") {
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{arg + " erwartet einen Dateinamen."};
            }
            (arg == "--records" ? port.records : port.recordsOut) =
                std::filesystem::absolute(path).lexically_normal().string();
        } else {
            throw ArgumentError{"Unbekannte Option \"" + arg + "\"."};
        }
    }
    if (options.ports.empty()) {
        throw ArgumentError{"Kein COM-Port angegeben (--com N)."};
    }
    for (const PortOptions& port : options.ports) {
        if (port.updateRate && !port.ddcMode.empty()) {
            throw ArgumentError{"COM" + std::to_string(port.com) + ": --update und " +
                                port.ddcMode + " schließen sich aus."};
        }
        if (port.bootstrap && (port.updateRate || !port.ddcMode.empty())) {
            throw ArgumentError{"COM" + std::to_string(port.com) +
                                ": --bootstrap schließt --update, --ddc und --dvi aus."};
        }
    }
    for (size_t a = 0; a < options.ports.size(); ++a) {
        for (size_t b = a + 1; b < options.ports.size(); ++b) {
            if (!options.ports[a].link.empty() && options.ports[a].link == options.ports[b].link) {
                throw ArgumentError{"--link " + options.ports[a].link + " ist doppelt angegeben."};
            }
            if (!options.ports[a].image.empty() &&
                options.ports[a].image == options.ports[b].image) {
                throw ArgumentError{"--image " + options.ports[a].image +
                                    " ist doppelt angegeben."};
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
    static const char digits[] = "0123456789ABCDEF";
    std::string text(bytes.empty() ? 0 : bytes.size() * 3 - 1, ' ');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[i * 3] = digits[bytes[i] >> 4];
        text[i * 3 + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

// Time one byte takes on a line at `baudRate`, rounded up: a paced line is never faster
// than the real one.
Nanos byteTime(int32_t baudRate, int64_t bitsPerByte) {
    if (baudRate <= 0) {
        return Nanos(0);
    }
    return Nanos((bitsPerByte * 1'000'000'000 + baudRate - 1) / baudRate);
}

// Writes `image` to `path` through a temporary file beside it, so that the file is never
// half written. Throws std::runtime_error with a German description.
void writeImageFile(const std::string& path, const std::vector<uint8_t>& image) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw std::runtime_error("Neben " + path +
                                 " lässt sich keine Datei anlegen: " + std::strerror(errno));
    }
    fchmod(fd, 0644);
    size_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            unlink(temporary.c_str());
            throw std::runtime_error(temporary + " lässt sich nicht schreiben: " + reason);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        unlink(temporary.c_str());
        throw std::runtime_error(path + " lässt sich nicht ersetzen: " + reason);
    }
}

// ---- the ports

struct Port {
    std::string name; // "COM1"
    std::unique_ptr<PtyLine> line;
    BoardModel board;
    std::string imagePath;
    int imagesWritten = 0;
    std::string recordsOutPath;
    uint64_t recordsSaved = 0; // the records' change count when last written

    // A byte from the PC on its way: the board takes it at its arrival.
    struct Inbound {
        uint8_t byte;
        TimePoint arrival;
        LineSettings settings; // the line's settings when the byte was read
    };
    std::deque<Inbound> inbound;
    TimePoint lastArrival{};

    // Bytes the board sends: the first may leave at `start` (paced: byte k leaves at
    // start + (k+1) byte times); `sent` of them have left.
    struct Pending {
        std::vector<uint8_t> bytes;
        TimePoint start;
        Nanos byteTime;
        size_t sent = 0;

        TimePoint nextLeave() const { return start + byteTime * static_cast<int64_t>(sent + 1); }
        bool lastByteNext() const { return sent + 1 == bytes.size(); }
    };
    std::deque<Pending> pending;
    TimePoint lastDue{};
    TimePoint lineFree{};           // when the last byte queued so far has left
    std::vector<uint8_t> unwritten; // what the line did not take yet
    std::optional<TimePoint> idleAt;
    std::optional<LineSettings> settingsSeen;

    explicit Port(uint8_t device) : board(device) {}
};

class Simulator {
public:
    Simulator(std::vector<std::unique_ptr<Port>> ports, bool quiet, bool pace)
        : ports_(std::move(ports)), quiet_(quiet), pace_(pace) {}

    int run(int stopFd);

private:
    struct Wake {
        TimePoint at;
        bool precise; // a paced answer completes then: wait the last stretch awake
    };

    void say(const std::string& line) {
        out_ += line;
        out_ += '\n';
    }
    void flushOutput();
    void onInput(Port& port, TimePoint now);
    void feedDue(Port& port, TimePoint now);
    void idleDue(Port& port, TimePoint now);
    void printEvents(Port& port);
    void collectOutput(Port& port, TimePoint cause);
    void sendDue(Port& port, TimePoint now);
    void flushUnwritten(Port& port);
    void writeImage(Port& port);
    void writeRecords(Port& port);
    void recordsCommand(Port& port, const std::string& verb, const std::string& path);
    void onCommand(const std::string& line);
    std::optional<Wake> nextWake() const;
    Nanos pacedByteTime(const Port& port, const LineSettings& settings) const {
        return pace_ ? byteTime(settings.baudRate, port.board.bitsPerByte()) : Nanos(0);
    }

    std::vector<std::unique_ptr<Port>> ports_;
    bool quiet_;
    bool pace_;
    std::string stdinBuffer_;
    std::string out_;
    std::vector<pollfd> fds_;
};

void Simulator::flushOutput() {
    if (out_.empty()) {
        return;
    }
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    std::fflush(stdout);
    out_.clear();
}

void Simulator::printEvents(Port& port) {
    for (const LineEvent& e : port.board.takeEvents()) {
        switch (e.kind) {
        case LineEvent::Kind::Received:
            if (!quiet_) {
                say(port.name + " PC>  " + hexBytes(e.bytes));
            }
            break;
        case LineEvent::Kind::Unframed:
            if (!quiet_) {
                say(port.name + " PC?  " + hexBytes(e.bytes));
            }
            break;
        case LineEvent::Kind::Note:
            say(port.name + " note " + e.text);
            break;
        case LineEvent::Kind::Sent:
            break; // printed when the bytes leave (a late reply later)
        }
    }
}

void Simulator::collectOutput(Port& port, TimePoint cause) {
    for (OutputChunk& chunk : port.board.takeOutput()) {
        if (chunk.bytes.empty()) {
            continue;
        }
        auto due = cause + std::chrono::duration_cast<SteadyClock::duration>(
                               std::chrono::duration<double>(chunk.delay));
        if (chunk.followsRead) {
            due = std::max(due, port.lastDue + followGap);
        }
        // The board sends in order: a chunk never overtakes the one before it.
        due = std::max(due, port.lastDue);
        port.lastDue = due;
        const Nanos perByte =
            pacedByteTime(port, port.settingsSeen.value_or(port.line->lineSettings()));
        const TimePoint start = std::max(due, port.lineFree);
        port.lineFree = start + perByte * static_cast<int64_t>(chunk.bytes.size());
        port.pending.push_back({std::move(chunk.bytes), start, perByte});
    }
}

void Simulator::onInput(Port& port, TimePoint now) {
    const std::vector<uint8_t> bytes = port.line->readAvailable();
    if (bytes.empty()) {
        return;
    }
    // The program sets the line before it sends; read it as the board would meet it.
    const LineSettings settings = port.line->lineSettings();
    if (!port.settingsSeen || !(*port.settingsSeen == settings)) {
        port.settingsSeen = settings;
        if (!quiet_) {
            // The program's parity is not to be seen: a pseudo-terminal carries none.
            say(port.name + " line " + std::to_string(settings.baudRate) + "," +
                std::to_string(settings.dataBits) + "," + std::to_string(settings.stopBits) +
                " (Parität unbekannt: ein Pseudo-Terminal überträgt keine)");
        }
    }
    // Paced, a byte arrives one byte time after the one before it, or after it was read when
    // the line was idle; otherwise at once.
    const Nanos perByte = pacedByteTime(port, settings);
    for (uint8_t b : bytes) {
        const TimePoint arrival =
            perByte.count() == 0 ? now : std::max(port.lastArrival, now) + perByte;
        port.lastArrival = arrival;
        port.inbound.push_back({b, arrival, settings});
    }
}

void Simulator::feedDue(Port& port, TimePoint now) {
    while (!port.inbound.empty() && port.inbound.front().arrival <= now) {
        const Port::Inbound in = port.inbound.front();
        port.inbound.pop_front();
        if (!(port.board.lineSettings() == in.settings)) {
            port.board.setLineSettings(in.settings);
        }
        port.board.receive(in.byte);
        // What the byte causes goes out counted from its arrival, however late this wake.
        collectOutput(port, in.arrival);
        port.idleAt = in.arrival + idleGap;
    }
}

void Simulator::idleDue(Port& port, TimePoint now) {
    if (port.idleAt && *port.idleAt <= now && port.inbound.empty()) {
        const TimePoint at = *port.idleAt;
        port.idleAt.reset();
        port.board.lineIdle();
        collectOutput(port, at);
    }
}

void Simulator::flushUnwritten(Port& port) {
    if (port.unwritten.empty()) {
        return;
    }
    const size_t n = port.line->write(port.unwritten.data(), port.unwritten.size());
    port.unwritten.erase(port.unwritten.begin(),
                         port.unwritten.begin() + static_cast<std::ptrdiff_t>(n));
}

void Simulator::sendDue(Port& port, TimePoint now) {
    bool wrote = false;
    while (!port.pending.empty()) {
        Port::Pending& chunk = port.pending.front();
        if (chunk.nextLeave() > now) {
            break;
        }
        if (chunk.sent == 0 && !quiet_) {
            say(port.name + " <ZEKO " + hexBytes(chunk.bytes));
        }
        size_t upTo = chunk.bytes.size();
        if (chunk.byteTime.count() > 0) {
            upTo =
                std::min<size_t>(upTo, static_cast<size_t>((now - chunk.start) / chunk.byteTime));
        }
        port.unwritten.insert(port.unwritten.end(),
                              chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.sent),
                              chunk.bytes.begin() + static_cast<std::ptrdiff_t>(upTo));
        chunk.sent = upTo;
        wrote = true;
        if (chunk.sent < chunk.bytes.size()) {
            break;
        }
        port.pending.pop_front();
    }
    if (wrote) {
        flushUnwritten(port);
    }
}

void Simulator::writeImage(Port& port) {
    if (port.imagePath.empty() || port.imagesWritten == port.board.storeCount()) {
        return;
    }
    port.imagesWritten = port.board.storeCount();
    try {
        writeImageFile(port.imagePath, port.board.storedImage());
        say(port.name + " image " + port.imagePath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeko-sim: %s: Abbild nicht geschrieben: %s.\n", port.name.c_str(),
                     e.what());
    }
}

void Simulator::writeRecords(Port& port) {
    // Written once the line is quiet, not in the middle of a download.
    const RecordFileSystem& records = port.board.records();
    if (port.recordsOutPath.empty() || port.recordsSaved == records.changes() || port.idleAt ||
        !port.inbound.empty()) {
        return;
    }
    port.recordsSaved = records.changes();
    try {
        saveRecords(port.recordsOutPath, records.records());
        say(port.name + " records " + port.recordsOutPath + " " +
            std::to_string(records.records().size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeko-sim: %s: Datensätze nicht geschrieben: %s.\n", port.name.c_str(),
                     e.what());
    }
}

void Simulator::recordsCommand(Port& port, const std::string& verb, const std::string& path) {
    RecordFileSystem& records = port.board.records();
    try {
        if (verb == "save") {
            saveRecords(path, records.records());
        } else {
            records.setRecords(loadRecords(path));
        }
        say(port.name + " records " + path + " " + std::to_string(records.records().size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeko-sim: %s: %s.\n", port.name.c_str(), e.what());
    }
}

std::optional<Simulator::Wake> Simulator::nextWake() const {
    std::optional<Wake> wake;
    const auto consider = [&wake](TimePoint t, bool precise) {
        if (!wake || t < wake->at) {
            wake = Wake{t, precise};
        } else if (t == wake->at) {
            wake->precise = wake->precise || precise;
        }
    };
    for (const auto& port : ports_) {
        if (!port->inbound.empty()) {
            consider(port->inbound.front().arrival, false);
        }
        if (!port->pending.empty()) {
            const Port::Pending& chunk = port->pending.front();
            // Only the byte that completes the board's answer needs to leave on time: the PC
            // waits for all of it.
            const bool precise =
                chunk.byteTime.count() > 0 && chunk.lastByteNext() && port->pending.size() == 1;
            consider(chunk.nextLeave(), precise);
        }
        if (port->idleAt) {
            consider(*port->idleAt, false);
        }
    }
    return wake;
}

void Simulator::onCommand(const std::string& line) {
    std::istringstream in(line);
    std::string portName, verb, arg, extra, more;
    in >> portName >> verb >> arg >> extra >> more;
    if (portName.empty()) {
        return;
    }
    const auto it = std::find_if(ports_.begin(), ports_.end(),
                                 [&](const auto& p) { return p->name == portName; });
    if (it == ports_.end()) {
        std::string names;
        for (const auto& p : ports_) {
            names += (names.empty() ? "" : ", ") + p->name;
        }
        if (portName.rfind("COM", 0) == 0) {
            std::fprintf(stderr, "zeko-sim: %s gibt es hier nicht; da sind: %s.\n",
                         portName.c_str(), names.c_str());
        } else {
            std::fprintf(stderr,
                         "zeko-sim: unbekanntes Wort \"%s\": ein Befehl beginnt mit dem Port "
                         "(%s), z. B. \"%s faults off\".\n",
                         portName.c_str(), names.c_str(), ports_.front()->name.c_str());
        }
        return;
    }
    Port& port = **it;
    BoardModel& board = port.board;
    if (verb == "fault" && !arg.empty() && more.empty() &&
        (extra.empty() || extra == "on" || extra == "off")) {
        if (!board.setFault(arg, extra != "off")) {
            std::fprintf(stderr, "zeko-sim: unbekannter Fehler \"%s\"; bekannt sind: %s.\n",
                         arg.c_str(), knownFaults().c_str());
            return;
        }
    } else if (verb == "faults" && arg == "off" && extra.empty()) {
        board.clearFaults();
    } else if (verb == "device" && !arg.empty() && extra.empty()) {
        try {
            board.setZekoNo(static_cast<uint8_t>(parseNumber("device", arg, 0, 255)));
        } catch (const ArgumentError& e) {
            std::fprintf(stderr, "zeko-sim: %s\n", e.text.c_str());
            return;
        }
    } else if (verb == "bootstrap" && arg.empty()) {
        board.startBootstrap();
        printEvents(port);
        return;
    } else if (verb == "records" && (arg == "save" || arg == "load") && !extra.empty() &&
               more.empty()) {
        recordsCommand(port, arg, extra);
        return;
    } else if (verb == "update" && !arg.empty() && more.empty() &&
               (extra.empty() || extra == "ring")) {
        try {
            board.startUpdate(parseUpdateRate("update", arg),
                              extra == "ring" ? UpdateAck::Ring : UpdateAck::Addressed);
        } catch (const ArgumentError& e) {
            std::fprintf(stderr, "zeko-sim: %s\n", e.text.c_str());
            return;
        }
        printEvents(port);
        return;
    } else if ((verb == "ddc" || verb == "dvi" || verb == "command") && arg.empty()) {
        if (verb == "ddc") {
            startDdcEcho(board);
        } else if (verb == "dvi") {
            startDviLvds(board);
        } else {
            board.note("command");
            board.enterMode(std::make_unique<CommandMode>());
        }
        printEvents(port);
        return;
    } else {
        static const std::vector<std::string> verbs = {"fault", "faults", "device", "update"};
        if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) {
            std::fprintf(stderr,
                         "zeko-sim: unbekanntes Wort \"%s\"; bekannt sind fault, faults, device "
                         "und update.\n",
                         verb.c_str());
        } else {
            std::fprintf(stderr,
                         "zeko-sim: \"%s\" ist so unbekannt; siehe zeko-sim --help, "
                         "\"Befehle auf der Standardeingabe\".\n",
                         line.c_str());
        }
        return;
    }
    std::string faults;
    for (const std::string& name : board.faultSettings()) {
        faults += " " + name;
    }
    say(portName + " device " + std::to_string(board.zekoNo()) + " faults" +
        (faults.empty() ? std::string(" none") : faults));
}

int Simulator::run(int stopFd) {
    bool readStdin = true;
    for (const auto& port : ports_) {
        printEvents(*port);
    }
    flushOutput();
    for (;;) {
        fds_.clear();
        fds_.push_back({stopFd, POLLIN, 0});
        fds_.push_back({readStdin ? STDIN_FILENO : -1, POLLIN, 0});
        for (const auto& port : ports_) {
            const short events =
                static_cast<short>(POLLIN | (port->unwritten.empty() ? 0 : POLLOUT));
            fds_.push_back({port->line->masterFd(), events, 0});
        }
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (const auto wake = nextWake()) {
            auto wait = wake->at - SteadyClock::now();
            if (wake->precise) {
                wait -= spinMargin; // within the margin: poll without sleeping
            }
            const auto ns = std::max<int64_t>(std::chrono::duration_cast<Nanos>(wait).count(), 0);
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        const int ready = ppoll(fds_.data(), fds_.size(), timeoutPointer, nullptr);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "zeko-sim: ppoll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready > 0 && (fds_[0].revents & POLLIN) != 0) {
            flushOutput();
            return 0;
        }
        const TimePoint now = SteadyClock::now();
        if (ready > 0 && fds_[1].revents != 0) {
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
            const short revents = ready > 0 ? fds_[i + 2].revents : 0;
            if ((revents & POLLIN) != 0) {
                onInput(port, now);
            }
            if ((revents & POLLOUT) != 0) {
                flushUnwritten(port);
            }
            feedDue(port, now);
            idleDue(port, now);
            printEvents(port); // what came in is printed before what goes out
            sendDue(port, now);
        }
        // Slow work after the bytes are out.
        for (const auto& port : ports_) {
            writeImage(*port);
            writeRecords(*port);
        }
        flushOutput();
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
            if (o.lateDelay) {
                port->board.setLateDelay(*o.lateDelay);
            }
            if (!o.records.empty()) {
                port->board.records().setRecords(loadRecords(o.records));
            }
            port->recordsOutPath = o.recordsOut;
            port->recordsSaved = port->board.records().changes();
            if (o.updateRate) {
                port->board.startUpdate(*o.updateRate, o.updateAck);
            }
            if (o.ddcMode == "--ddc") {
                startDdcEcho(port->board);
            } else if (o.ddcMode == "--dvi") {
                startDviLvds(port->board);
            }
            if (o.bootstrap) {
                port->board.startBootstrap();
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

    Simulator simulator(std::move(ports), options.quiet, options.pace);
    return simulator.run(stopPipe[0]);
}
