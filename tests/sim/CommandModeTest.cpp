// The board's side of the command link: which request frames it answers, with what, and how
// its switched-on faults spoil the reply.
#include "CommandMode.h"

#include "SimTestUtil.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::allOutput;
using kestavon::test::hex;

namespace {

const char* const keyUpTo1 = "AA 55 01 8B 20 00 00 AC FF 00";
const char* const replyKeyUpFrom1 = "AA 55 01 8B 20 00 00 AC FE 00";

struct AnswerCase {
    const char* name;
    uint8_t zekoNo;
    const char* settings;
    std::vector<uint8_t> input;
    std::vector<uint8_t> reply; // everything the board sends
    std::vector<uint16_t> keys;
};

TEST(CommandMode, AnswersRequestsAsABoardWould) {
    const std::vector<AnswerCase> cases = {
        {"key up to its number", 1, "9600,n,8,1", hex(keyUpTo1), hex(replyKeyUpFrom1), {cmdKeyUp}},
        {"key right",
         1,
         "9600,n,8,1",
         hex("AA 55 01 B7 20 00 00 D8 FF 00"),
         hex("AA 55 01 B7 20 00 00 D8 FE 00"),
         {cmdKeyRight}},
        {"keys in a row, in order",
         1,
         "9600,n,8,1",
         hex("AA 55 01 8D 20 00 00 AE FF 00  AA 55 01 8C 20 00 00 AD FF 00 "
             "AA 55 01 B6 20 00 00 D7 FF 00"),
         hex("AA 55 01 8D 20 00 00 AE FE 00  AA 55 01 8C 20 00 00 AD FE 00 "
             "AA 55 01 B6 20 00 00 D7 FE 00"),
         {cmdKeyDown, cmdKeyOk, cmdKeyLeft}},
        {"device 255",
         255,
         "9600,n,8,1",
         hex("AA 55 FF 8B 20 00 00 AA FF 00"),
         hex("AA 55 FF 8B 20 00 00 AA FE 00"),
         {cmdKeyUp}},
        {"broadcast 0 answered with its own number",
         1,
         "9600,n,8,1",
         hex("AA 55 00 8B 20 00 00 AB FF 00"),
         hex(replyKeyUpFrom1),
         {cmdKeyUp}},
        {"query carries the device number",
         3,
         "9600,n,8,1",
         hex("AA 55 00 00 50 00 55 A5 FF 00"),
         hex("AA 55 03 00 50 03 00 56 FE 00"),
         {}},
        {"other command accepted with value 0",
         1,
         "9600,n,8,1",
         hex("AA 55 01 00 70 08 00 79 FF 00"),
         hex("AA 55 01 00 70 00 00 71 FE 00"),
         {}},
        {"even parity is fine", 1, "9600,e,8,1", hex(keyUpTo1), hex(replyKeyUpFrom1), {cmdKeyUp}},
        {"another board's frame", 1, "9600,n,8,1", hex("AA 55 02 8B 20 00 00 AD FF 00"), {}, {}},
        {"wrong checksum", 1, "9600,n,8,1", hex("AA 55 01 8B 20 00 00 AD FF 00"), {}, {}},
        {"reply end bytes on a request",
         1,
         "9600,n,8,1",
         hex("AA 55 01 8B 20 00 00 AC FE 00"),
         {},
         {}},
        {"garbage, then a frame",
         1,
         "9600,n,8,1",
         hex("12 34 AA 00 55 AA AA 55 01 8B 20 00 00 AC FF 00"),
         hex(replyKeyUpFrom1),
         {cmdKeyUp}},
        {"frame start inside a broken frame",
         1,
         "9600,n,8,1",
         hex("AA 55 01 AA 55 01 8B 20 00 00 AC FF 00"),
         hex(replyKeyUpFrom1),
         {cmdKeyUp}},
        {"frame start in the last place of a broken frame",
         1,
         "9600,n,8,1",
         hex("AA 55 01 8B 20 00 00 AC FF AA 55 01 8B 20 00 00 AC FF 00"),
         hex(replyKeyUpFrom1),
         {cmdKeyUp}},
        {"half a frame is not answered",
         1,
         "9600,n,8,1",
         hex("AA 55 01 8B 20 00 00 AC FF"),
         {},
         {}},
        {"another baud rate is unreadable", 1, "19200,n,8,1", hex(keyUpTo1), {}, {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel board(c.zekoNo);
        board.setLineSettings(LineSettings::parse(c.settings));
        board.receive(c.input);
        EXPECT_EQ(allOutput(board), c.reply);
        EXPECT_EQ(board.keys(), c.keys);
    }
}

TEST(CommandMode, RemembersEveryAcceptedCommand) {
    BoardModel board(1);
    board.receive(hex("AA 55 01 05 60 00 00 66 FF 00")); // cmdFsRewind
    board.receive(hex("AA 55 00 00 50 00 55 A5 FF 00")); // query
    board.receive(hex("AA 55 02 05 60 00 00 67 FF 00")); // not for this board
    board.receive(hex(keyUpTo1));
    const std::vector<BoardModel::Command> expected = {
        {1, cmdFsRewind, 0}, {0, cmdQueryZEKONo, queryZEKONoValue}, {1, cmdKeyUp, 0}};
    EXPECT_EQ(board.commandLog(), expected);
    EXPECT_EQ(board.keys(), std::vector<uint16_t>{cmdKeyUp});
}

TEST(CommandMode, FrameLogShowsWhatCameAndWent) {
    BoardModel board(1);
    board.receive(hex("12 34"));
    board.receive(hex(keyUpTo1));
    board.receive(hex("AA 55 02 8B 20 00 00 AD FF 00"));
    board.receive(hex("AA 55 01")); // the PC gives up mid-frame
    board.lineIdle();
    board.receive(hex(keyUpTo1));

    using K = LineEvent::Kind;
    const std::vector<LineEvent> expected = {
        {K::Unframed, hex("12 34")},     {K::Received, hex(keyUpTo1)},
        {K::Sent, hex(replyKeyUpFrom1)}, {K::Received, hex("AA 55 02 8B 20 00 00 AD FF 00")},
        {K::Unframed, hex("AA 55 01")},  {K::Received, hex(keyUpTo1)},
        {K::Sent, hex(replyKeyUpFrom1)},
    };
    EXPECT_EQ(board.frameLog(), expected);
    EXPECT_EQ(board.takeEvents(), expected);
    EXPECT_TRUE(board.frameLog().empty());
    EXPECT_EQ(board.keys().size(), 2u); // the half frame did not spoil the next one
}

struct FaultCase {
    const char* name;
    std::vector<OutputChunk> chunks;
};

TEST(CommandMode, FaultsSpoilTheReplyByName) {
    const double late = BoardModel::defaultLateDelay;
    const std::vector<FaultCase> cases = {
        {"silent", {}},
        {"short-reply", {{hex("AA 55 01 8B 20 00"), 0.0, false}}},
        {"bad-checksum", {{hex("AA 55 01 8B 20 00 00 AD FE 00"), 0.0, false}}},
        {"bad-start", {{hex("55 AA 01 8B 20 00 00 AC FE 00"), 0.0, false}}},
        {"bad-end", {{hex("AA 55 01 8B 20 00 00 AC FF 00"), 0.0, false}}},
        {"no-echo", {{hex("AA 55 01 8B 00 00 00 8C FE 00"), 0.0, false}}},
        {"surplus", {{hex(replyKeyUpFrom1), 0.0, false}, {hex("00 00"), 0.0, true}}},
        {"long-reply", {{hex("AA 55 01 8B 20 00 00 AC FE 00 00 00"), 0.0, false}}},
        {"late", {{hex(replyKeyUpFrom1), late, false}}},
    };
    ASSERT_EQ(cases.size(), commandFaults.names.size());
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel board(1);
        ASSERT_TRUE(board.setFault(c.name));
        board.receive(hex(keyUpTo1));
        board.receive(hex(keyUpTo1)); // the fault stays on
        std::vector<OutputChunk> twice = c.chunks;
        twice.insert(twice.end(), c.chunks.begin(), c.chunks.end());
        EXPECT_EQ(board.takeOutput(), twice);
        EXPECT_EQ(board.keys().size(), 2u); // a faulty reply, but the key was taken

        ASSERT_TRUE(board.setFault(c.name, false));
        board.receive(hex(keyUpTo1));
        EXPECT_EQ(allOutput(board), hex(replyKeyUpFrom1));
    }
}

TEST(CommandMode, NoEchoAvoidsTheWildcardAndTheRequest) {
    // A request with command high byte 0x00 must not be echoed by the fault's 0x00.
    BoardModel board(1);
    board.setFault(CommandFault::NoEcho);
    board.receive(hex("AA 55 01 05 00 00 00 06 FF 00"));
    const Frame request = buildRequest(1, 0x0005, 0);
    Frame reply{};
    const std::vector<uint8_t> bytes = allOutput(board);
    ASSERT_EQ(bytes.size(), reply.size());
    std::copy(bytes.begin(), bytes.end(), reply.begin());
    EXPECT_EQ(checkReply(reply, request), status::startBytes | status::checksum | status::endBytes);
}

} // namespace
