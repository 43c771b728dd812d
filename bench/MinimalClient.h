// The least a program can do on the line: plain POSIX write, poll and read on the
// pseudo-terminal, no buffers, no event loop, no window. The benchmarks run it beside the
// program over the same kind of line, with the same records and acknowledgements, so the
// program is measured against what this machine can do at all (the wire-time bound leaves
// out the pseudo-terminal and zeko-sim).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace kestavon::bench {

class MinimalClient {
public:
    // What the client does to hold the line while it is open: nothing, or what the program
    // does (looks for other programs' lock files under both usual names, takes the device
    // exclusively with TIOCEXCL and flock, and gives it back with TIOCNXCL).
    enum class Holding { none, likeTheProgram };

    // Opens `devicePath` raw at `baudRate`, 8 data bits, 1 stop bit. Throws std::runtime_error
    // when it cannot.
    MinimalClient(const QString& devicePath, int baudRate, Holding holding = Holding::none);
    ~MinimalClient();
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    // Writes `request` in one go, then reads until `answerLength` bytes have come or
    // `timeoutMs` has gone by without any. Returns what came.
    std::vector<uint8_t> exchange(const std::vector<uint8_t>& request, size_t answerLength,
                                  int timeoutMs);
    // The same without a buffer of its own (for an exchange a byte long): the answer goes to
    // `answer`; returns how many bytes of it came.
    size_t exchange(const uint8_t* request, size_t requestLength, uint8_t* answer,
                    size_t answerLength, int timeoutMs);

    // Waits `totalMs` for a byte that does not come, in polls of `sliceMs` at most, as a
    // program that keeps a window up between them must. Returns whether a byte came.
    bool waitInSlices(int totalMs, int sliceMs);

    // System calls made by exchange() so far.
    long systemCalls() const { return systemCalls_; }

private:
    int fd_ = -1;
    Holding holding_;
    long systemCalls_ = 0;
};

// The binary records of an Intel-HEX text, one a line, as the update sends them.
std::vector<std::vector<uint8_t>> hexRecords(const QByteArray& text);

// A firmware update of `records` as the board expects it: the opening safety line, every
// record, the closing safety line before the end record; each answered by FF. Returns false
// at the first record that is not.
bool minimalUpdate(MinimalClient& client, const std::vector<std::vector<uint8_t>>& records);

} // namespace kestavon::bench
