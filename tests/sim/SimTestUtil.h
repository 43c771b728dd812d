// Small helpers for the sim tests: byte vectors from hexadecimal text, update records, the
// board's output as one run of bytes.
#pragma once

#include "BoardModel.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kestavon::test {

// "AA 55 01" -> {0xAA, 0x55, 0x01}
inline std::vector<uint8_t> hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// A binary Intel-HEX record as the PC sends it: length, address, type, data, checksum.
inline std::vector<uint8_t> record(uint8_t type, uint16_t address,
                                   const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    bytes.reserve(data.size() + 5);
    bytes.push_back(static_cast<uint8_t>(data.size()));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(static_cast<uint8_t>(address & 0xFF));
    bytes.push_back(type);
    for (uint8_t b : data) {
        bytes.push_back(b);
    }
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    bytes.push_back(static_cast<uint8_t>(0x100 - sum % 0x100));
    return bytes;
}

// The 9-byte safety line that carries `length`.
inline std::vector<uint8_t> safetyLine(uint32_t length) {
    return record(0x80, 0,
                  {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                   static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
}

// Everything the board has queued to send, in order, as one run of bytes; the queue is emptied.
inline std::vector<uint8_t> allOutput(sim::BoardModel& board) {
    std::vector<uint8_t> bytes;
    for (const sim::OutputChunk& chunk : board.takeOutput()) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return bytes;
}

} // namespace kestavon::test
