// The command exchange (SendTxDBuffer) against the board model, each way a reply can fail,
// on the manual clock: time-outs cost no real time and the deadline is exact.
#include "BoardRig.h"
#include "CommLink.h"
#include "CommandMode.h"
#include "HexBytes.h"
#include "LinkFields.h"
#include "RemoteKeys.h"

#include <gtest/gtest.h>
#include <optional>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::hex;
using kestavon::test::RecordingPanel;

namespace {

// A command frame's time on the line at the command-link settings: the board answers no
// earlier.
const double frameSeconds = LineSettings::parse(QStringLiteral("9600,e,8,1")).wireSeconds(10);

// A board with device number 3 on COM1; the window has device "1" and time-out "3".
struct Bench : test::BoardRig {
    Bench() : BoardRig({.zekoNo = 3}) {}

    bool query() { return link.SendTxDBuffer(0, cmdQueryZEKONo, queryZEKONoValue); }
};

constexpr int32_t untouched = 0x4242; // RxDValue before the exchange
const std::vector<uint8_t> queryRequest = hex("AA 55 00 00 50 00 55 A5 FF 00");

struct ExchangeCase {
    const char* fault; // nullptr: a correct board
    bool result;
    int16_t status;
    std::optional<int32_t> value; // nullopt: RxDValue keeps its old value
    bool waitsForDeadline;        // no complete reply: the wait runs out
};

TEST(CommandExchange, EachWayAReplyFails) {
    const std::vector<ExchangeCase> cases = {
        {nullptr, true, 0x000F, 3, false},
        {"silent", false, 0x0000, std::nullopt, true},
        {"late", false, 0x0000, std::nullopt, true},
        {"short-reply", false, 0x0100, std::nullopt, true},
        {"long-reply", false, 0x0100, std::nullopt, false},
        {"surplus", false, 0x010F, 3, false},
        {"bad-checksum", false, 0x000B, 3, false},
        {"bad-start", false, 0x000E, 3, false},
        {"bad-end", false, 0x0007, 3, false},
        {"no-echo", false, 0x000D, 3, false},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        Bench bench;
        if (c.fault) {
            ASSERT_TRUE(bench.board.setFault(c.fault));
        }
        openCommandLink(bench.link);
        bench.link.RxDValue = untouched;

        EXPECT_EQ(bench.query(), c.result);
        EXPECT_EQ(bench.link.RxDStatus, c.status);
        EXPECT_EQ(bench.link.RxDValue, c.value.value_or(untouched));
        EXPECT_EQ(bench.port->written(), queryRequest);
        EXPECT_EQ(bench.port->bytesWaiting(), 0); // whatever came was drained
        if (c.waitsForDeadline) {
            EXPECT_GT(bench.clock.elapsed(), 3.0);
            EXPECT_LT(bench.clock.elapsed(), 3.1);
        } else {
            EXPECT_DOUBLE_EQ(bench.clock.elapsed(), frameSeconds); // the request's time
        }
        EXPECT_TRUE(bench.panel.messages.isEmpty());
    }
}

TEST(CommandExchange, LateReplyCountsInTheNextExchange) {
    Bench bench;
    bench.board.setFault(CommandFault::Late);
    openCommandLink(bench.link);
    EXPECT_FALSE(bench.query());
    EXPECT_EQ(bench.link.RxDStatus, 0);
    EXPECT_EQ(bench.port->pendingChunks(), 1u); // still on its way

    bench.board.setFault(CommandFault::Late, false);
    bench.clock.advance(2.0); // meanwhile the late reply has arrived
    EXPECT_FALSE(bench.query());
    EXPECT_EQ(bench.link.RxDStatus, status::surplus); // 20 bytes waiting: none examined

    EXPECT_TRUE(bench.query()); // the line is clean again
    EXPECT_EQ(bench.link.RxDValue, 3);
}

TEST(CommandExchange, ReplyWithinTheTimeoutIsTaken) {
    Bench bench;
    bench.board.setFault(CommandFault::Late);
    bench.board.setLateDelay(2.9);
    openCommandLink(bench.link);
    EXPECT_TRUE(bench.query());
    EXPECT_DOUBLE_EQ(bench.clock.elapsed(), frameSeconds + 2.9);
}

TEST(CommandExchange, LeftoverInputSpoilsTheNextReply) {
    Bench bench;
    openCommandLink(bench.link);
    bench.port->injectInput(hex("00"));
    EXPECT_FALSE(bench.query());
    EXPECT_EQ(bench.link.RxDStatus, status::surplus);
    EXPECT_TRUE(bench.query());
}

// Opening the main port while it is open keeps the device the program's: on the same number
// the settings change in place and the input is emptied, as an open empties it; on another
// number, or when the open fails, the port is closed first.
TEST(CommandExchange, OpeningTheOpenMainPortSwitchesItInPlace) {
    struct Case {
        const char* name;
        const char* portField;
        int32_t refusedRate;
        QStringList log; // after the first open
        bool open;
    };
    const Case cases[] = {
        {"same port", "1", 0, {"switch 115200,e,8,1"}, true},
        {"another port", "2", 0, {"close", "open 115200,e,8,1"}, true},
        {"port field no number", "eins", 0, {"close"}, false},
        {"rate refused", "1", 115200, {"close"}, false},
    };
    for (const Case& c : cases) {
        Bench bench;
        openCommandLink(bench.link);
        bench.port->clearPortLog();
        bench.port->injectInput(hex("FE 00"));
        bench.panel.fields[Field::SerialComm_Port] = c.portField;
        bench.port->setRefusedBaudRate(c.refusedRate);
        const bool threw = [&] {
            try {
                openMainPort(bench.link, QStringLiteral("115200,e,8,1"));
                return false;
            } catch (const KestavonError&) {
                return true;
            }
        }();
        EXPECT_EQ(threw, !c.open) << c.name;
        EXPECT_EQ(bench.port->portLog(), c.log) << c.name;
        EXPECT_EQ(bench.port->isOpen(), c.open) << c.name;
        EXPECT_EQ(bench.port->bytesWaiting(), 0) << c.name;
    }
}

TEST(CommandExchange, TheQueryTakesTheLowByteOfTheReplyValue) {
    // A board that puts something in the value's high byte: the device number is the low byte.
    test::LinkRig rig;
    RecordingPanel& panel = rig.panel;
    LoopbackPort* port = rig.port;
    bool answered = false;
    port->onWait = [&] {
        if (!answered) {
            answered = true;
            port->injectInput(hex("AA 55 03 00 50 03 01 57 FE 00"));
        }
    };
    const Outcome outcome = aSerialComm_QueryZEKONo(rig.link);
    EXPECT_EQ(panel.fieldText(Field::SerialComm_ZEKONo), "3");
    EXPECT_EQ(outcome.deviceNo, 3);
    EXPECT_TRUE(outcome.ok());
}

TEST(CommandExchange, KeysAndQueryReachTheBoard) {
    Bench bench;
    bench.panel.fields[Field::SerialComm_ZEKONo] = "7";
    const Outcome query = aSerialComm_QueryZEKONo(bench.link);
    EXPECT_EQ(bench.panel.fieldText(Field::SerialComm_ZEKONo), "3");
    EXPECT_EQ(query.deviceNo, 3);
    EXPECT_EQ(query.reply, (Reply{0, status::correct}));
    EXPECT_DOUBLE_EQ(query.seconds, frameSeconds);
    const Outcome up = keyCommand(bench.link, cmdKeyUp);
    EXPECT_TRUE(up.ok());
    EXPECT_EQ(up.reply, (Reply{3, status::correct})); // the number the query found
    keyCommand(bench.link, cmdKeyRight);
    EXPECT_EQ(bench.board.keys(), (std::vector<uint16_t>{cmdKeyUp, cmdKeyRight}));
    EXPECT_FALSE(bench.port->isOpen());
    EXPECT_EQ(bench.board.lineSettings().toString(), "9600,e,8,1");
    EXPECT_DOUBLE_EQ(bench.clock.elapsed(), 3 * frameSeconds); // the requests' time on the line

    // A key for another board: nobody answers, the wait runs out, nothing is shown.
    bench.panel.fields[Field::SerialComm_ZEKONo] = "1";
    const Outcome ok = keyCommand(bench.link, cmdKeyOk);
    EXPECT_EQ(bench.board.keys().size(), 2u);
    EXPECT_GT(bench.clock.elapsed(), 3.0);
    EXPECT_TRUE(bench.panel.messages.isEmpty());
    // For a script that is a failure: the board did not answer.
    EXPECT_FALSE(ok.ok());
    EXPECT_TRUE(ok.messages.isEmpty());
    EXPECT_EQ(ok.reply, (Reply{1, 0}));
    EXPECT_GT(ok.seconds, 3.0);
}

} // namespace
