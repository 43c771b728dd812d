// The board's side of the DVI/LVDS download: 12-byte records at 9600,n,8,1 (3A, address high
// and low, eight data bytes, check byte), each answered with FA, or F5 for a bad check byte.
// The data goes into the board's 32 KiB DDC memory, which it stores when the line goes quiet.
#pragma once

#include "BoardModel.h"
#include "ByteRun.h"
#include "DviLvdsRecord.h"

#include <cstdint>
#include <vector>

namespace kestavon::sim {

namespace dvilvds {
constexpr uint8_t otherAnswer = 0x00; // other-answer fault
} // namespace dvilvds

// How the board spoils its answers; N is the record of the transfer, from 1.
enum class DviLvdsFault {
    NakRecord,   // F5 to record N, a good one; its data is not stored
    NoAnswer,    // no answer to record N
    TwoAnswers,  // FA FA to record N
    OtherAnswer, // 00 to record N, neither FA nor F5
};
extern const FaultTable dviLvdsFaults;
inline const FaultTable& faultTable(DviLvdsFault) {
    return dviLvdsFaults;
}

class DviLvdsMode : public BoardMode {
public:
    DviLvdsMode() : memory_(dvi::memorySize, dvi::erased) {}

    const char* name() const override { return "dvi"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

    // The records go at 9600, 8 data bits, no parity, 1 stop bit; anything else is noise to
    // the board.
    static bool readable(const LineSettings& settings);
    int bitsPerByte() const override { return 10; } // start, 8 data, stop: no parity

private:
    void takeRecord(BoardModel& board);

    std::vector<uint8_t> record_; // the record being received, from 3A
    ByteRun unframed_;            // bytes outside a record
    int recordNumber_ = 0;        // records of this transfer so far
    std::vector<uint8_t> memory_;
    bool written_ = false; // records came since the memory was last stored
};

// Hands the board's line to the DVI/LVDS mode, from the next byte on. Its memory starts erased.
void startDviLvds(BoardModel& board);

} // namespace kestavon::sim
