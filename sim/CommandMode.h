// The board's command link: 10-byte request frames at 9600 baud, one 10-byte reply each; the
// remote keys, the device number query, the record commands and the start of an update.
#pragma once

#include "BoardModel.h"
#include "ByteRun.h"
#include "CommandFrame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon::sim {

// How the board spoils its reply frames.
enum class CommandFault {
    Silent,      // no reply
    ShortReply,  // only the first bytes of the reply
    BadChecksum, // byte 7 off by one
    BadStart,    // 55 AA in place of AA 55
    BadEnd,      // FF 00 in place of FE 00
    NoEcho,      // a command high byte that is neither the request's nor 0x34..0x36
    Surplus,     // a correct frame, then further bytes while the PC reads it
    LongReply,   // a correct frame and further bytes in one go
    Late,        // the reply only after BoardModel::lateDelay() seconds
};
extern const FaultTable commandFaults;
inline const FaultTable& faultTable(CommandFault) {
    return commandFaults;
}

class CommandMode : public BoardMode {
public:
    const char* name() const override { return "command"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

    // Whether the board can read bytes sent with `settings`: 9600 baud, 8 data bits, 1 stop
    // bit, with or without even parity.
    static bool readable(const LineSettings& settings);

private:
    void handleFrame(BoardModel& board, const Frame& request);

    ByteRun garbage_;            // bytes before the next frame start
    std::vector<uint8_t> frame_; // the frame being received, from AA 55
};

// Hands the board's line back to the command link, from the next byte on: the board runs
// its firmware.
void startCommandMode(BoardModel& board);

} // namespace kestavon::sim
