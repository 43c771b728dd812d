// zeko-sim's board in its serial bootstrap mode reads whatever bytes a program sends it, byte
// by byte, at the bootstrap rate or another one, with the line going quiet now and then. It
// answers nothing at another rate, at most two bytes to a byte (the last loader byte's echo
// and the start byte), and what it stores fits the flash.
#include "BoardModel.h"
#include "BootstrapMode.h"
#include "FuzzCheck.h"
#include "UpdateMode.h"

using namespace kestavon;
using namespace kestavon::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Byte 0: the rate (bootstrap or the command link's). Byte 1: quiet line every N bytes.
    BoardModel board(1);
    const LineSettings settings = LineSettings::parse(
        (data[0] & 1) != 0 ? QStringLiteral("9600,n,8,1") : QStringLiteral("56000,n,8,1"));
    board.setLineSettings(settings);
    const bool readable = BootstrapMode::readable(settings);
    startBootstrap(board);
    const size_t idleEvery = data[1];
    for (size_t i = 2; i < size && std::string_view(board.modeName()) == "bootstrap"; ++i) {
        board.receive(data[i]);
        if (idleEvery != 0 && (i - 2) % idleEvery == idleEvery - 1) {
            board.lineIdle();
        }
        size_t sent = 0;
        for (const OutputChunk& chunk : board.takeOutput()) {
            sent += chunk.bytes.size();
        }
        // The last loader byte's echo and the start byte come together; else one byte at most.
        FUZZ_CHECK(sent <= 2);
        FUZZ_CHECK(readable || sent == 0);
        board.takeEvents();
    }
    FUZZ_CHECK(board.storedImageSize() <= sim::update::memorySize);
    return 0;
}
