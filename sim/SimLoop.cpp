#include "SimLoop.h"

#include "RecordsFile.h"
#include "SimCommands.h"
#include "SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kestavon::sim {

namespace {

// After this long without a byte from the PC the line counts as quiet: a half frame is
// given up and unframed bytes are printed.
constexpr auto idleGap = std::chrono::milliseconds(250);
// Gap before bytes that follow a reply while the PC reads it.
constexpr auto followGap = std::chrono::milliseconds(5);
// Waking from a sleep comes some tens of microseconds late, and at 115200 baud a byte takes
// 95: the last stretch before a paced answer is complete is waited out awake.
constexpr auto spinMargin = std::chrono::microseconds(80);

// Three characters a byte less the last space: 0A FF takes 2 * 3 - 1 = 5. The empty case is apart
// because 0 - 1 would wrap round.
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
// than the real one. A byte takes as many bits as the board's mode reads: start bit, 8 data
// bits, parity bit, stop bit on the command and update line, which runs with even parity
// even where the pseudo-terminal drops the bit; no parity bit in the bootstrap mode.
Nanos byteTime(int32_t baudRate, int64_t bitsPerByte) {
    // A rate of 0 or less cannot be divided by; the resulting zero time means unpaced to the
    // callers.
    if (baudRate <= 0) {
        return Nanos(0);
    }
    // With 11 bits at 9600 baud this is 1,145,833.3 ns, rounded up to 1,145,834.
    return Nanos((bitsPerByte * 1'000'000'000 + baudRate - 1) / baudRate);
}

// Writes `image` to `path` through a temporary file beside it, so that the file is never
// half written. Throws std::runtime_error with a German description.
void writeImageFile(const std::string& path, const std::vector<uint8_t>& image) {
    // mkstemp fills in the X's in place. The name lies in the same folder because rename replaces
    // a file in one step only within a file system.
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
            // Kept before close and unlink, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            unlink(temporary.c_str());
            throw std::runtime_error(temporary + " lässt sich nicht schreiben: " + reason);
        }
        done += static_cast<size_t>(n);
    }
    // A write error may show only at close, so the old file is replaced only after close succeeds.
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        unlink(temporary.c_str());
        throw std::runtime_error(path + " lässt sich nicht ersetzen: " + reason);
    }
}

} // namespace

Nanos Simulator::pacedByteTime(const Port& port, const LineSettings& settings) const {
    return pace_ ? byteTime(settings.baudRate, port.board.bitsPerByte()) : Nanos(0);
}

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

// Schedules what the board has just put out. The board's delays count from `cause`, the byte's
// arrival or the moment the line became quiet, not from the present. A chunk is due after its
// delay but starts only when the line has finished the chunks before it: due at 100 ms on a line
// busy until 105 ms, ten bytes of 1 ms each start at 105 and leave the line free at 115.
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
    // A byte arrives one byte time after the one before it, or after it was read when the
    // line was idle, paced or not: no board can answer a record before it has all of it, and
    // the program tells a late answer of the last record from the answer to this one by that.
    const Nanos perByte = byteTime(settings.baudRate, port.board.bitsPerByte());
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
    // A queued byte means the line is not quiet yet, and feeding it will set a later idleAt.
    if (port.idleAt && *port.idleAt <= now && port.inbound.empty()) {
        const TimePoint at = *port.idleAt;
        // Cleared so that the board is told once per quiet spell; only another byte arms it again.
        port.idleAt.reset();
        port.board.lineIdle();
        collectOutput(port, at);
    }
}

void Simulator::flushUnwritten(Port& port) {
    if (port.unwritten.empty()) {
        return;
    }
    // The line may take only part; the rest stays at the front, and run() asks for POLLOUT until
    // it is gone.
    const size_t n = port.line->write(port.unwritten.data(), port.unwritten.size());
    port.unwritten.erase(port.unwritten.begin(),
                         port.unwritten.begin() + static_cast<std::ptrdiff_t>(n));
}

// Moves due bytes to unwritten, in order, and writes them together. An unpaced chunk goes whole, a
// paced one as far as whole byte times have passed: started 300 µs ago at 95 µs a byte, 300 / 95 =
// 3 bytes may have left. A late wake therefore catches up by itself.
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
        // The rest of this chunk is not due yet, and the chunks behind it have to wait for it.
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
    // Noted before the attempt, so a failed write is reported once and not tried again until the
    // board's store count changes.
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
    // idleAt is set from the last byte fed until the line counts as quiet, so a set value or a
    // queued byte means traffic may still be going on.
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

// Gives the earliest moment at which a port has something to do, or none, in which case run()
// waits for descriptors alone. Unwritten bytes are left out since POLLOUT wakes the loop for them.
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
    std::string portName, verb;
    in >> portName >> verb;
    std::vector<std::string> arguments;
    for (std::string argument; in >> argument;) {
        arguments.push_back(argument);
    }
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
    bool known = false;
    for (const StdinWord& word : stdinWords()) {
        if (verb != word.word) {
            continue;
        }
        known = true;
        WordReply reply{WordReply::Kind::Unfit};
        try {
            reply = word.run(port.board, arguments);
        } catch (const ArgumentError& e) {
            std::fprintf(stderr, "zeko-sim: %s\n", e.text.c_str());
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zeko-sim: %s: %s.\n", port.name.c_str(), e.what());
            return;
        }
        switch (reply.kind) {
        case WordReply::Kind::Unfit:
            continue; // another row of the word may take these arguments
        case WordReply::Kind::Settings:
            saySettings(port);
            return;
        case WordReply::Kind::Events:
            printEvents(port);
            return;
        case WordReply::Kind::Text:
            say(port.name + " " + reply.text);
            return;
        }
    }
    if (!known) {
        std::fprintf(stderr, "zeko-sim: unbekanntes Wort \"%s\"; bekannt sind %s.\n", verb.c_str(),
                     knownWords().c_str());
    } else {
        std::fprintf(stderr,
                     "zeko-sim: \"%s\" ist so unbekannt; siehe zeko-sim --help, "
                     "\"Befehle auf der Standardeingabe\".\n",
                     line.c_str());
    }
}

void Simulator::saySettings(const Port& port) {
    std::string faults;
    for (const std::string& name : port.board.faultSettings()) {
        faults += " " + name;
    }
    say(port.name + " device " + std::to_string(port.board.zekoNo()) + " faults" +
        (faults.empty() ? std::string(" none") : faults));
}

// Loops until stopFd becomes readable (returns 0) or ppoll fails (returns 1). In fds_ index 0 is
// stopFd, 1 is standard input, and port i stands at i + 2.
int Simulator::run(int stopFd) {
    bool readStdin = true;
    for (const auto& port : ports_) {
        printEvents(*port);
    }
    flushOutput();
    for (;;) {
        fds_.clear();
        fds_.push_back({stopFd, POLLIN, 0});
        // ppoll skips a negative descriptor, so a closed input stays in its slot and the ports
        // keep their indexes.
        fds_.push_back({readStdin ? STDIN_FILENO : -1, POLLIN, 0});
        for (const auto& port : ports_) {
            // POLLOUT is asked for only while bytes are left over: a line with room is writable at
            // once, and the loop would spin.
            const short events =
                static_cast<short>(POLLIN | (port->unwritten.empty() ? 0 : POLLOUT));
            fds_.push_back({port->line->masterFd(), events, 0});
        }
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (const auto wake = nextWake()) {
            auto wait = wake->at - SteadyClock::now();
            // A precise wake due in 500 µs sleeps 420, and one due in 60 gives -20, raised to 0
            // below; the loop then goes round awake until the byte is due.
            if (wake->precise) {
                wait -= spinMargin; // within the margin: poll without sleeping
            }
            const auto ns = std::max<int64_t>(std::chrono::duration_cast<Nanos>(wait).count(), 0);
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        const int ready = ppoll(fds_.data(), fds_.size(), timeoutPointer, nullptr);
        // An interrupting signal is no failure: the round goes on without ready descriptors and
        // still serves what is due.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "zeko-sim: ppoll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready > 0 && (fds_[0].revents & POLLIN) != 0) {
            flushOutput();
            return 0;
        }
        // One moment for the whole round, taken after the sleep, so that all ports are judged by
        // the same clock reading.
        const TimePoint now = SteadyClock::now();
        // Any event counts, not just POLLIN, since a hang-up is found out by read returning 0.
        if (ready > 0 && fds_[1].revents != 0) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                readStdin = false; // closed or not there: the boards run on
                if (!stdinBuffer_.empty()) {
                    onCommand(stdinBuffer_); // a last command without its line end
                    stdinBuffer_.clear();
                }
            } else {
                stdinBuffer_.append(buffer, static_cast<size_t>(n));
                size_t end;
                // A read may end inside a line; what follows the last line end stays in the buffer
                // for the next read.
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
            // Arrivals go before the quiet check because a byte fed now moves idleAt on, and
            // sending comes last so that an answer already due leaves in the same round.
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

} // namespace kestavon::sim
