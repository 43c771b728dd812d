// The board's faults by name: every mode's table is reached through one switch, a fault with
// a line takes its number, and answer-twice doubles the answer of every mode that answers
// records or bytes.
#include "BoardModel.h"
#include "BootstrapMode.h"
#include "CommandMode.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "SimTestUtil.h"
#include "UpdateMode.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::hex;
using kestavon::test::hexRecord;

namespace {

// Exercises the board's fault switch from the outside. Faults go on and off through setFault by
// text, and faultSettings and hasFault show what is active. The first two tests cover the naming:
// every table entry, line numbers, and texts that must be refused. The last one drives a fresh
// board per mode through line settings, mode entry and input bytes, then compares the chunks that
// takeOutput returns with and without a doubled answer.
TEST(BoardFaults, EveryFaultOfEveryModeSwitchesOnAndOffByName) {
    BoardModel board;
    for (const FaultTable* table : faultTables()) {
        for (const FaultName& fault : table->names) {
            SCOPED_TRACE(fault.name);
            // Compares addresses, not texts: if an earlier table held the same name, the lookup
            // would return that other entry and fail here.
            EXPECT_EQ(faultByName(fault.name), &fault); // no name stands in two tables
            const std::string setting =
                fault.takesLine ? fault.name + std::string("=0") : std::string(fault.name);
            ASSERT_TRUE(board.setFault(setting));
            EXPECT_EQ(board.faultSettings(), std::vector<std::string>{setting});
            // Switching off leaves the board without faults, so the next name is again expected to
            // be the only setting listed.
            ASSERT_TRUE(board.setFault(setting, false));
            EXPECT_TRUE(board.faultSettings().empty());
        }
    }
    EXPECT_FALSE(board.setFault("sometimes"));
    EXPECT_TRUE(board.faultSettings().empty());
}

TEST(BoardFaults, LineFaultsTakeTheirNumberByName) {
    BoardModel board;
    EXPECT_TRUE(board.setFault("reject-once=3"));
    // A second number adds to the first instead of replacing it; both are listed below.
    EXPECT_TRUE(board.setFault("reject-once=7"));
    EXPECT_TRUE(board.setFault("silent-after=12"));
    EXPECT_TRUE(board.setFault("late"));
    EXPECT_TRUE(board.hasFault(UpdateFault::RejectOnce, 3));
    EXPECT_FALSE(board.hasFault(UpdateFault::RejectOnce, 4));
    // The list does not follow the order of switching on: "late" was set last and stands first.
    EXPECT_EQ(
        board.faultSettings(),
        (std::vector<std::string>{"late", "reject-once=3", "reject-once=7", "silent-after=12"}));

    // The first five lack a usable line number: none, empty, a letter, negative, or followed by
    // other text. The next two give a number to a fault that takes none, and the last name is
    // unknown.
    for (const char* bad : {"reject-once", "reject-once=", "reject-once=x", "reject-once=-1",
                            "reject-once=3x", "late=3", "echo-short=1", "frobnicate=1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(board.setFault(bad));
        EXPECT_FALSE(parseFault(bad).has_value());
    }

    EXPECT_TRUE(board.setFault("reject-once=3", false));
    EXPECT_TRUE(board.hasFault(UpdateFault::RejectOnce));
    EXPECT_TRUE(board.setFault("reject-once", false)); // without a number: all of its lines
    EXPECT_FALSE(board.hasFault(UpdateFault::RejectOnce));
    board.clearFaults();
    EXPECT_TRUE(board.faultSettings().empty());
    EXPECT_FALSE(board.hasFault(CommandFault::Late));
}

TEST(BoardFaults, AnswerTwiceDoublesTheAnswerInEveryModeThatAnswersRecordsOrBytes) {
    struct Case {
        const char* mode;
        void (*enter)(BoardModel&);
        const char* settings;
        std::vector<uint8_t> input;
        std::vector<uint8_t> answer; // the last answer, sent twice
        bool doubled;
    };
    // The whole bootstrap conversation as one stream: the opening zero byte, 32 bytes of primary
    // loader, 3 bytes of secondary loader, then a data record whose answer FF is the one compared.
    std::vector<uint8_t> throughLoaders = {0x00};
    std::vector<uint8_t> primary(32, 0x00);
    primary[24] = 0x12; // last load address 0xE112: three loader bytes
    primary[25] = 0xE1;
    throughLoaders.insert(throughLoaders.end(), primary.begin(), primary.end());
    for (uint8_t b : hex("A5 5A A5")) {
        throughLoaders.push_back(b);
    }
    const std::vector<uint8_t> mainLine = hexRecord(0x00, 0, {1});
    throughLoaders.insert(throughLoaders.end(), mainLine.begin(), mainLine.end());

    const Case cases[] = {
        {"update", [](BoardModel& b) { startUpdate(b, 9600, UpdateAck::Addressed); }, "9600,e,8,1",
         hex("04 00 00 80 FF FF FF 7F 00"), hex("FF"), true},
        {"ddc", startDdcEcho, "9600,n,8,1", hex("42"), hex("42"), true},
        {"dvi", startDviLvds, "9600,n,8,1", hex("3A 00 80 11 12 13 14 15 16 17 18 A1"), hex("FA"),
         true},
        {"bootstrap", startBootstrap, "56000,n,8,1", throughLoaders, hex("FF"), true},
        {"command", [](BoardModel&) {}, "9600,n,8,1", hex("AA 55 01 8B 20 00 00 AC FF 00"),
         hex("AA 55 01 8B 20 00 00 AC FE 00"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        BoardModel board(1);
        // This delay shows up as 0.25 in the second chunk, which tells the repeat from the first
        // answer at 0.0.
        board.setTwiceDelay(0.25);
        ASSERT_TRUE(board.setFault("answer-twice"));
        board.setLineSettings(LineSettings::parse(c.settings));
        c.enter(board);
        board.receive(c.input);
        std::vector<OutputChunk> out = board.takeOutput();
        std::vector<OutputChunk> expected = {{c.answer, 0.0, false}};
        if (c.doubled) {
            expected.push_back({c.answer, 0.25, false});
        }
        ASSERT_GE(out.size(), expected.size());
        // Keeps just the tail, since the bootstrap case also sends its identification, echoes and
        // start byte first. For the command mode one chunk remains; a repeat would be that last
        // chunk, carry the delay 0.25 and fail the comparison.
        out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(out, expected);
    }
}

} // namespace
