// Small helpers for the sim tests: the board's output as one run of bytes; byte vectors from
// hexadecimal text and Intel-HEX records from the shared support.
#pragma once

#include "BoardModel.h"
#include "HexBytes.h"
#include "IntelHex.h"

#include <cstdint>
#include <vector>

namespace kestavon::test {

// Everything the board has queued to send, in order, as one run of bytes; the queue is emptied.
inline std::vector<uint8_t> allOutput(sim::BoardModel& board) {
    std::vector<uint8_t> bytes;
    for (const sim::OutputChunk& chunk : board.takeOutput()) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return bytes;
}

} // namespace kestavon::test
