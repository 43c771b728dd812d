// What every mode logs of bytes that form no frame or record (or, in the DDC echo, of the
// transfer itself): runs of a fixed length, not one entry a byte, and the rest once the line
// goes quiet. zeko-sim prints each run as one line.
#include "BoardModel.h"
#include "BootstrapMode.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "UpdateMode.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;

namespace {

// The lengths of the log's entries of `kind`, taken out of the log.
std::vector<size_t> runs(BoardModel& board, LineEvent::Kind kind) {
    std::vector<size_t> lengths;
    for (const LineEvent& e : board.takeEvents()) {
        if (e.kind == kind) {
            lengths.push_back(e.bytes.size());
        }
    }
    return lengths;
}

TEST(LogRuns, BytesOutsideFramesAreLoggedInRunsAndTheRestWhenTheLineGoesQuiet) {
    using K = LineEvent::Kind;
    struct Case {
        const char* what;
        void (*enter)(BoardModel&);
        const char* settings;
        uint8_t byte;
        K kind;
        std::vector<size_t> whileSending; // the runs logged while the 70 bytes come
    };
    const auto none = [](BoardModel&) {};
    const auto update = [](BoardModel& b) { startUpdate(b, 9600, UpdateAck::Addressed); };
    const Case cases[] = {
        {"command, another rate", none, "19200,n,8,1", 0xAA, K::Unframed, {32, 32}},
        {"command, no frame start", none, "9600,n,8,1", 0x12, K::Unframed, {32, 32}},
        {"update, another rate", update, "19200,e,8,1", 0x00, K::Unframed, {32, 32}},
        {"ddc echo, another rate",
         startDdcEcho,
         "19200,n,8,1",
         0x00,
         K::Unframed,
         {16, 16, 16, 16}},
        {"ddc echo, the transfer", startDdcEcho, "9600,n,8,1", 0x00, K::Received, {16, 16, 16, 16}},
        {"dvi, no record mark", startDviLvds, "9600,n,8,1", 0x00, K::Unframed, {32, 32}},
        {"bootstrap, another rate", startBootstrap, "9600,n,8,1", 0x00, K::Unframed, {32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardModel board;
        board.setLineSettings(LineSettings::parse(c.settings));
        c.enter(board);
        board.takeEvents();
        board.receive(std::vector<uint8_t>(70, c.byte));
        EXPECT_EQ(runs(board, c.kind), c.whileSending);
        board.lineIdle();
        EXPECT_EQ(runs(board, c.kind), std::vector<size_t>{6});
    }
}

} // namespace
