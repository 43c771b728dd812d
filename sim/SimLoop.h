// zeko-sim's loop: each board on its pseudo-terminal, the bytes paced as on a real line if
// asked, the commands on standard input, the image and record files written.
#pragma once

#include "BoardModel.h"
#include "PtyLine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace kestavon::sim {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Nanos = std::chrono::nanoseconds;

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

// Runs the ports until `stopFd` becomes readable; prints what passes on the lines.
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
    // A line of standard input: "COM1 fault late".
    void onCommand(const std::string& line);
    // "COM1 device 1 faults late": after a word that changed them.
    void saySettings(const Port& port);
    std::optional<Wake> nextWake() const;
    Nanos pacedByteTime(const Port& port, const LineSettings& settings) const;

    std::vector<std::unique_ptr<Port>> ports_;
    bool quiet_;
    bool pace_;
    std::string stdinBuffer_;
    std::string out_;
    std::vector<pollfd> fds_;
};

} // namespace kestavon::sim
