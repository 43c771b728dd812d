// The board's side of the DDC byte download: every byte that comes is echoed at once and
// kept. A transfer ends when the line goes quiet; the board then stores its bytes.
#pragma once

#include "BoardModel.h"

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
    void flushLog(BoardModel& board);

    std::vector<uint8_t> bytes_;      // the transfer so far
    std::vector<uint8_t> unlogged_;   // received bytes not yet in the frame log
    std::vector<uint8_t> unreadable_; // bytes at a rate or format the board cannot read
};

// Hands the board's line to the echo mode, from the next byte on.
void startDdcEcho(BoardModel& board);

} // namespace kestavon::sim
