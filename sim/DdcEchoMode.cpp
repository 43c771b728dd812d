#include "DdcEchoMode.h"

#include "CommandMode.h"

#include <string>

namespace kestavon::sim {

namespace {

constexpr FaultName ddcEchoFaultNames[] = {
    {"wrong-echo", "Byte N mit umgekehrten Bits zurückgeben", true},
    {"no-echo-after", "nach Byte N kein Echo mehr", true},
    {"echo-twice", "Byte N zweimal zurückgeben", true},
};
static_assert(std::size(ddcEchoFaultNames) == static_cast<size_t>(DdcEchoFault::EchoTwice) + 1);

// A wrong echo: every bit of the byte inverted, so it differs whatever the byte.
constexpr uint8_t wrongEchoMask = 0xFF;

} // namespace

// The DDC modes count from 1 again after the line was quiet (a new transfer).
const FaultTable ddcEchoFaults = {"Fehler des DDC-Echos (N: Nummer des Bytes, ab 1):",
                                  ddcEchoFaultNames};

void startDdcEcho(BoardModel& board) {
    board.note("ddc echo");
    board.enterMode(std::make_unique<DdcEchoMode>());
}

void DdcEchoMode::receive(BoardModel& board, uint8_t byte) {
    // The echo runs on the command link's line: 9600, 8 data bits, 1 stop bit.
    if (!CommandMode::readable(board.lineSettings())) {
        // The bytes of the transfer so far are logged first: they came first.
        unlogged_.flush(board);
        unreadable_.add(board, byte);
        return;
    }
    unreadable_.flush(board);
    bytes_.push_back(byte);
    unlogged_.add(board, byte);

    const int number = static_cast<int>(bytes_.size());
    if (board.pastLine(DdcEchoFault::NoEchoAfter, number)) {
        return;
    }
    const uint8_t echo = board.hasFault(DdcEchoFault::WrongEcho, number)
                             ? static_cast<uint8_t>(byte ^ wrongEchoMask)
                             : byte;
    if (board.hasFault(DdcEchoFault::EchoTwice, number)) {
        board.send({echo, echo});
    } else {
        board.sendAnswer({echo});
    }
}

void DdcEchoMode::lineIdle(BoardModel& board) {
    unlogged_.flush(board);
    unreadable_.flush(board);
    if (bytes_.empty()) {
        return;
    }
    board.storeImage(FlashImage(bytes_));
    board.note("ddc stored " + std::to_string(bytes_.size()) + " bytes");
    // The next byte starts a new transfer, counted from 1 again.
    bytes_.clear();
}

} // namespace kestavon::sim
