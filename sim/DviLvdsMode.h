// The board's side of the DVI/LVDS download: 12-byte records at 9600,n,8,1 (3A, address high
// and low, eight data bytes, check byte), each answered with FA, or F5 for a bad check byte.
// The data goes into the board's 32 KiB DDC memory, which it stores when the line goes quiet.
#pragma once

#include "BoardModel.h"

#include <cstdint>
#include <vector>

namespace kestavon::sim {

namespace dvilvds {
constexpr int recordLength = 12;
constexpr int posAddressHigh = 1;
constexpr int posAddressLow = 2;
constexpr int posData = 3;
constexpr int dataLength = 8;
constexpr int posCheck = 11;

constexpr uint8_t recordMark = 0x3A;
constexpr uint8_t checkBase = 0xFF; // the sum of all twelve bytes has this low byte
constexpr uint8_t ack = 0xFA;
constexpr uint8_t nak = 0xF5;
constexpr uint8_t otherAnswer = 0x00; // other-answer fault

constexpr size_t memorySize = 32 * 1024; // 256 blocks of 128 bytes
constexpr uint8_t erased = 0xFF;
} // namespace dvilvds

class DviLvdsMode : public BoardMode {
public:
    DviLvdsMode() : memory_(dvilvds::memorySize, dvilvds::erased) {}

    const char* name() const override { return "dvi"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

    // The records go at 9600, 8 data bits, no parity, 1 stop bit; anything else is noise to
    // the board.
    static bool readable(const LineSettings& settings);

private:
    void takeRecord(BoardModel& board);
    void flushUnframed(BoardModel& board);

    std::vector<uint8_t> record_;   // the record being received, from 3A
    std::vector<uint8_t> unframed_; // bytes outside a record, not yet logged
    int recordNumber_ = 0;          // records of this transfer so far
    std::vector<uint8_t> memory_;
    bool written_ = false; // records came since the memory was last stored
};

// Hands the board's line to the DVI/LVDS mode, from the next byte on. Its memory starts erased.
void startDviLvds(BoardModel& board);

} // namespace kestavon::sim
