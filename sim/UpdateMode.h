// The board's side of the firmware update: binary Intel-HEX records, one acknowledgement
// each, framed by two safety lines that carry the length of the transfer.
#pragma once

#include "BoardModel.h"
#include "ByteRun.h"
#include "UpdateProtocol.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon::sim {

namespace update {
// The record layout, the safety line, the answers and the rates: what the PC's side uses.
using namespace ::kestavon::update;

constexpr size_t echoShortLength = 3; // echo-short: the first bytes of the echo only

// The highest image the board holds: records that write beyond it are rejected.
constexpr uint32_t memorySize = 16u << 20;
} // namespace update

// How the board spoils its answers to update records; those with a line act on one data
// line, numbered from 1 after the opening safety line (0 is that line itself).
enum class UpdateFault {
    RejectOnce,   // data line N rejected at its first sending only
    RejectAlways, // data line N rejected at every sending
    SilentAfter,  // no answer to any record after data line N
    AnswerTwice,  // every answer sent twice, the second twiceDelay() later; the DDC, DVI/LVDS
                  // and bootstrap modes' answers too (BoardModel::sendAnswer)
    EchoShort,    // ring acknowledgement: only the first 3 bytes of the echo
};
extern const FaultTable updateFaults;
inline const FaultTable& faultTable(UpdateFault) {
    return updateFaults;
}

// The update rate a cmdFirmwareStart value asks for: 0, 4, 8, 12 = 9600, 19200, 38400,
// 115200; nullopt for any other value.
std::optional<int32_t> updateRateForCode(uint16_t code);

class UpdateMode : public BoardMode {
public:
    UpdateMode(int32_t baudRate, UpdateAck ack) : baudRate_(baudRate), ack_(ack) {}

    const char* name() const override { return "update"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

    // Whether the board reads bytes sent with `settings`: the update rate, 8 data bits,
    // 1 stop bit, even parity or none.
    bool readable(const LineSettings& settings) const;

private:
    // A complete record, or the part that came before the line went quiet.
    void takeRecord(BoardModel& board, bool complete);
    // Carries out an accepted record; false when the board cannot take it after all.
    bool apply(BoardModel& board);
    void answer(BoardModel& board, bool accepted);

    int32_t baudRate_;
    UpdateAck ack_;
    std::vector<uint8_t> record_; // the record being received
    ByteRun unreadable_;          // bytes at a rate or format the board cannot read
    bool open_ = false;           // an opening safety line has been accepted
    uint32_t count_ = 0;          // bytes of the accepted records since then
    int line_ = 0;                // number of the current data line; 0 before the first
    bool nextLine_ = false;       // the next record is a new line (the last was taken)
    int sendings_ = 0;            // sendings of the current line so far
    uint32_t base_ = 0;           // from the last segment or linear address record
    FlashImage memory_;           // written so far
    bool ended_ = false;          // an end record has come: a quiet line ends the update
};

// From the next byte on the board waits for a firmware update at `baudRate` (8 data bits,
// 1 stop bit; even parity, or none: a pseudo-terminal drops the parity bit). Its report
// (BoardModel::lastUpdate) starts afresh.
void startUpdate(BoardModel& board, int32_t baudRate, UpdateAck ack);

} // namespace kestavon::sim
