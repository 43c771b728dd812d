// The board's bootstrap mode on its own: the answers to the protocol's steps and to each
// kind of main-file line, and a line at another rate.
#include "BootstrapMode.h"

#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::hex;
using kestavon::test::hexRecord;

namespace {

std::vector<uint8_t> sent(BoardModel& board) {
    std::vector<uint8_t> bytes;
    for (const OutputChunk& chunk : board.takeOutput()) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return bytes;
}

// A board in its bootstrap mode, taken through the loaders (a 3-byte secondary loader) up to
// the main file.
void throughLoaders(BoardModel& board) {
    board.setLineSettings(LineSettings::parse("56000,n,8,1"));
    startBootstrap(board);
    board.receive(0x00);
    ASSERT_EQ(sent(board), hex("D5"));
    std::vector<uint8_t> primary(32, 0x00);
    primary[24] = 0x12; // last load address 0xE112: three loader bytes
    primary[25] = 0xE1;
    board.receive(primary);
    EXPECT_TRUE(sent(board).empty()); // no echo of the primary loader
    board.receive(hex("A5 5A A5"));
    ASSERT_EQ(sent(board), hex("A5 5A A5 CC")); // echoes, then the start byte
}

TEST(BootstrapMode, AnswersEachKindOfLine) {
    struct LineCase {
        const char* what;
        std::vector<uint8_t> line;
        uint8_t answer;
    };
    std::vector<uint8_t> badChecksum = hexRecord(0x00, 0x0000, {1, 2});
    badChecksum.back() ^= 1;
    const LineCase cases[] = {
        {"data", hexRecord(0x00, 0x0010, {0xAB, 0xCD}), 0xFF},
        {"segment address", hexRecord(0x02, 0, {0x00, 0x01}), 0xFD},
        {"data behind the segment address", hexRecord(0x00, 0x0002, {0xEF}), 0xFF},
        {"linear address", hexRecord(0x04, 0, {0x00, 0x01}), 0xFD},
        {"data behind the linear address", hexRecord(0x00, 0x0000, {0x5A}), 0xFF},
        {"start address", hexRecord(0x05, 0, {0, 0, 0x10, 0}), 0xFC},
        {"checksum wrong", badChecksum, 0xFB},
        {"unknown type", hexRecord(0x07, 0, {}), 0x01},
        {"end", hexRecord(0x01, 0, {}), 0xFE},
    };
    BoardModel board;
    throughLoaders(board);
    for (const LineCase& c : cases) {
        board.receive(c.line);
        EXPECT_EQ(sent(board), std::vector<uint8_t>{c.answer}) << c.what;
    }
    // Segment 0x0001 puts the next data at 0x10 + 2, linear 0x0001 at 0x10000.
    std::vector<uint8_t> image(0x10001, 0xFF);
    image[0x10] = 0xAB;
    image[0x11] = 0xCD;
    image[0x12] = 0xEF;
    image[0x10000] = 0x5A;
    EXPECT_EQ(board.storedImage(), image);
    // Once the line is quiet after the end record, the board runs its firmware.
    board.lineIdle();
    EXPECT_STREQ(board.modeName(), "command");
}

TEST(BootstrapMode, FaultsSpoilTheirStep) {
    struct FaultCase {
        const char* fault;
        std::vector<uint8_t> expected; // all the board sends up to the second main line
    };
    const FaultCase cases[] = {
        {"boot-wrong-id", hex("A5 A5 5A A5 CC FF FF")},
        {"boot-silent", {}},
        {"boot-no-echo=1", hex("D5 A5")},
        {"boot-wrong-echo=2", hex("D5 A5 5A A6 CC FF FF")},
        {"boot-no-start", hex("D5 A5 5A A5 FF FF")},
        {"boot-wrong-start", hex("D5 A5 5A A5 CD FF FF")},
        {"boot-refuse=2", hex("D5 A5 5A A5 CC FF 00")},
        {"boot-no-answer=1", hex("D5 A5 5A A5 CC FF")},
    };
    for (const FaultCase& c : cases) {
        BoardModel board;
        ASSERT_TRUE(board.setFault(c.fault)) << c.fault;
        board.setLineSettings(LineSettings::parse("56000,n,8,1"));
        startBootstrap(board);
        std::vector<uint8_t> primary(32, 0x00);
        primary[24] = 0x12;
        primary[25] = 0xE1;
        board.receive(0x00);
        board.receive(primary);
        board.receive(hex("A5 5A A5"));
        board.receive(hexRecord(0x00, 0, {1}));
        board.receive(hexRecord(0x00, 1, {2}));
        EXPECT_EQ(sent(board), c.expected) << c.fault;
    }
}

TEST(BootstrapMode, BytesAtAnotherRateAreNotRead) {
    BoardModel board;
    board.setLineSettings(LineSettings::parse("57600,n,8,1"));
    startBootstrap(board);
    board.receive(0x00);
    EXPECT_TRUE(sent(board).empty());
    board.setLineSettings(LineSettings::parse("56000,n,8,1"));
    board.receive(0x00);
    EXPECT_EQ(sent(board), hex("D5"));
}

} // namespace
