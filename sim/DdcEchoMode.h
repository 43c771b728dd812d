// The board's side of the DDC byte download: every byte that comes is echoed at once and
// kept. A transfer ends when the line goes quiet; the board then stores its bytes.
#pragma once

#include "BoardModel.h"
#include "ByteRun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestavon::sim {

// How the board spoils its echo; N is the byte of the transfer, from 1.
enum class DdcEchoFault {
    WrongEcho,   // byte N echoed with every bit inverted
    NoEchoAfter, // no echo for the bytes after byte N
    EchoTwice,   // byte N echoed twice
};
extern const FaultTable ddcEchoFaults;
inline const FaultTable& faultTable(DdcEchoFault) {
    return ddcEchoFaults;
}

class DdcEchoMode : public BoardMode {
public:
    const char* name() const override { return "ddc"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

private:
    // Received bytes are logged in runs of this many, not one line a byte.
    static constexpr size_t logRunLength = 16;

    std::vector<uint8_t> bytes_; // the transfer so far
    ByteRun unlogged_{LineEvent::Kind::Received, logRunLength};
    ByteRun unreadable_{LineEvent::Kind::Unframed, logRunLength}; // at a rate it cannot read
};

// Hands the board's line to the echo mode, from the next byte on.
void startDdcEcho(BoardModel& board);

} // namespace kestavon::sim
