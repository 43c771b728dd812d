// zeko-sim's board in DDC echo mode reads whatever bytes a program sends it, byte by byte, with
// the line going quiet now and then and the echo faults the input names. Every byte is logged
// once; a byte at the link's settings is echoed (once, or twice, or spoilt where a fault says
// so), any other byte is not; when the line goes quiet the board stores exactly the bytes of
// that transfer.
#include "BoardInput.h"
#include "BoardModel.h"
#include "CommandMode.h"
#include "DdcEchoMode.h"
#include "FuzzCheck.h"

using namespace kestavon;
using namespace kestavon::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    // Byte 0: the line settings. Bytes 1 to 3: the byte of wrong-echo, no-echo-after,
    // echo-twice (FF: none). Byte 4: quiet line every N bytes.
    BoardModel board(1);
    const LineSettings settings = fuzz::lineSettingsOf(data[0]);
    board.setLineSettings(settings);
    const bool readable = CommandMode::readable(settings);
    startDdcEcho(board);
    const bool faults = fuzz::setLineFaults(
        board, {DdcEchoFault::WrongEcho, DdcEchoFault::NoEchoAfter, DdcEchoFault::EchoTwice},
        data + 1);
    const size_t idleEvery = data[4];

    size_t logged = 0;
    std::vector<uint8_t> transfer;
    std::vector<uint8_t> out; // the board's answer to one byte
    int stores = 0;
    for (size_t i = 5; i < size; ++i) {
        const uint8_t byte = data[i];
        board.receive(byte);
        if (readable) {
            transfer.push_back(byte);
        }
        out.clear();
        for (const OutputChunk& chunk : board.takeOutput()) {
            out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        if (!readable) {
            FUZZ_CHECK(out.empty());
        } else if (!faults) {
            FUZZ_CHECK(out.size() == 1 && out[0] == byte);
        } else {
            FUZZ_CHECK(out.size() <= 2);
        }
        const bool last = i + 1 == size;
        if (last || (idleEvery != 0 && (i - 5) % idleEvery == idleEvery - 1)) {
            board.lineIdle();
            if (!transfer.empty()) {
                ++stores;
                FUZZ_CHECK(board.storedImage() == transfer);
                transfer.clear();
            }
        }
        for (const LineEvent& e : board.takeEvents()) {
            if (e.kind == LineEvent::Kind::Received || e.kind == LineEvent::Kind::Unframed) {
                logged += e.bytes.size();
            }
        }
    }
    FUZZ_CHECK(logged == size - 5);
    FUZZ_CHECK(board.storeCount() == stores);
    FUZZ_CHECK(std::string_view(board.modeName()) == "ddc");
    return 0;
}
