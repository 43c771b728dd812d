// The board's DDC modes on their own: what the DVI/LVDS mode makes of records the program
// would never send (bad check byte, wrong line, noise, an address beyond its memory), and
// how the echo mode keeps each transfer. The operations' tests cover the faults by name.
#include "BoardModel.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::allOutput;
using kestavon::test::hex;

namespace {

// A record of block 1 whose eight data bytes are 11 .. 18; the check byte makes the sum of
// all twelve end in FF.
const std::vector<uint8_t> goodRecord = hex("3A 00 80 11 12 13 14 15 16 17 18 A1");

TEST(DviLvdsBoard, AnswersEachRecordAndStoresOnlyGoodOnes) {
    struct Case {
        const char* name;
        const char* settings;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> answer;
        bool stored;
    };
    std::vector<uint8_t> badCheck = goodRecord;
    badCheck.back() ^= 0x01;
    std::vector<uint8_t> noiseFirst = hex("00 55");
    noiseFirst.insert(noiseFirst.end(), goodRecord.begin(), goodRecord.end());
    const Case cases[] = {
        {"good", "9600,n,8,1", goodRecord, {0xFA}, true},
        {"noise before the mark", "9600,n,8,1", noiseFirst, {0xFA}, true},
        {"bad check byte", "9600,n,8,1", badCheck, {0xF5}, false},
        {"beyond 32 KiB", "9600,n,8,1", hex("3A 80 00 00 00 00 00 00 00 00 00 45"), {0xF5}, false},
        {"even parity", "9600,e,8,1", goodRecord, {}, false},
        {"19200", "19200,n,8,1", goodRecord, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel board;
        board.setLineSettings(LineSettings::parse(c.settings));
        startDviLvds(board);
        EXPECT_STREQ(board.modeName(), "dvi");
        board.receive(c.bytes);
        EXPECT_EQ(allOutput(board), c.answer);
        board.lineIdle();
        if (c.stored) {
            const std::vector<uint8_t> image = board.storedImage();
            ASSERT_EQ(image.size(), dvi::memorySize);
            const auto block1 = image.begin() + 128;
            EXPECT_EQ(std::vector<uint8_t>(block1, block1 + 9), hex("11 12 13 14 15 16 17 18 FF"));
        } else {
            EXPECT_EQ(board.storeCount(), 0);
        }
    }
}

TEST(DdcEchoBoard, EchoesEveryByteAndStoresEachTransferWhenTheLineGoesQuiet) {
    BoardModel board;
    board.setLineSettings(LineSettings::parse("9600,e,8,1"));
    startDdcEcho(board);
    EXPECT_STREQ(board.modeName(), "ddc");
    ASSERT_TRUE(board.setFault("wrong-echo=2"));

    board.receive(hex("01 02 03"));
    EXPECT_EQ(allOutput(board), hex("01 FD 03"));
    board.lineIdle();
    EXPECT_EQ(board.storedImage(), hex("01 02 03"));

    // A new transfer counts its bytes from 1 again, and replaces what was stored.
    board.receive(hex("0A 0B"));
    EXPECT_EQ(allOutput(board), hex("0A F4"));
    board.lineIdle();
    EXPECT_EQ(board.storedImage(), hex("0A 0B"));
    EXPECT_EQ(board.storeCount(), 2);
}

} // namespace
