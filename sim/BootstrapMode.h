// The board's processor in its serial bootstrap mode, at 56000,n,8,1: a zero byte gets the
// identification byte; 32 primary-loader bytes are taken without echo, and the last load
// address is read from bytes 24 and 25; the secondary loader is echoed byte by byte up to
// that address; the loader then sends its start byte and takes the main file, one
// Intel-HEX record at a time, each answered with one byte. After the end record, once the
// line is quiet, the board runs its firmware again (command mode).
#pragma once

#include "BoardModel.h"
#include "BootstrapProtocol.h"
#include "ByteRun.h"

#include <cstdint>
#include <vector>

namespace kestavon::sim {

namespace boot {
// The bytes of the protocol, as the PC's side uses them.
using namespace ::kestavon::boot;

constexpr uint8_t wrongIdentification = 0xA5; // boot-wrong-id: another processor
constexpr uint8_t wrongStartByte = 0xCD;

// Answers of the secondary loader to a main-file line: 0xFC to 0xFF take it, lower refuse.
constexpr uint8_t answerData = 0xFF;    // data written
constexpr uint8_t answerEnd = 0xFE;     // end record: the image is complete
constexpr uint8_t answerAddress = 0xFD; // segment or linear address taken
constexpr uint8_t answerOther = 0xFC;   // start address: nothing to write
constexpr uint8_t refuseChecksum = 0xFB;
constexpr uint8_t refuseType = 0x01;  // a record type the loader does not know
constexpr uint8_t refuseWrite = 0x00; // the flash could not be written (or boot-refuse)
} // namespace boot

// How the processor and its loaders spoil their answers; N is a secondary-loader byte's
// index (from 0) or a main-file line (from 1).
enum class BootstrapFault {
    WrongId,    // 0xA5 in place of the identification byte 0xD5
    Silent,     // no answer to the zero byte
    NoEcho,     // no echo of secondary-loader byte N (and silence after it)
    WrongEcho,  // secondary-loader byte N echoed one off
    NoStart,    // no start byte after the secondary loader
    WrongStart, // 0xCD in place of the start byte 0xCC
    RefuseLine, // main-file line N refused with 0x00
    NoAnswer,   // no answer to main-file line N
};
extern const FaultTable bootstrapFaults;
inline const FaultTable& faultTable(BootstrapFault) {
    return bootstrapFaults;
}

class BootstrapMode : public BoardMode {
public:
    const char* name() const override { return "bootstrap"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;
    int bitsPerByte() const override { return 10; } // start, 8 data, stop: no parity

    // Whether the processor reads bytes sent with `settings`: 56000,n,8,1.
    static bool readable(const LineSettings& settings);

private:
    enum class Phase { WaitZero, Primary, Secondary, Main, Stopped };

    void takeLine(BoardModel& board);
    // The answer byte for a complete line with a good checksum.
    uint8_t apply(BoardModel& board);

    Phase phase_ = Phase::WaitZero;
    std::vector<uint8_t> primary_;
    std::vector<uint8_t> secondary_;
    size_t secondaryLength_ = 0;
    std::vector<uint8_t> record_; // the main-file line being received
    ByteRun unreadable_;          // bytes at another rate
    int line_ = 0;                // main-file lines taken so far
    uint32_t base_ = 0;           // from the last segment or linear address record
    FlashImage memory_;           // the flash as written
    bool ended_ = false;          // the end record came: a quiet line ends the mode
};

// From the next byte on the board's processor is in its serial bootstrap mode, as after a
// reset with the bootstrap pin set: it waits for the zero byte.
void startBootstrap(BoardModel& board);

} // namespace kestavon::sim
