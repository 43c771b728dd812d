// The in-memory port: it behaves like the real one towards its caller and keeps time on
// the manual clock.
#include "LoopbackPort.h"

#include "CommandMode.h"
#include "KestavonError.h"
#include "SimTestUtil.h"
#include "UpdateMode.h"

#include <gtest/gtest.h>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::hex;

namespace {

const std::vector<uint8_t> keyUp = hex("AA 55 01 8B 20 00 00 AC FF 00");
const std::vector<uint8_t> keyUpReply = hex("AA 55 01 8B 20 00 00 AC FE 00");

struct LoopbackFixture : ::testing::Test {
    ManualClock clock;
    BoardModel board{1};
    LoopbackPort port{board, clock, 1};

    void write(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            port.writeByte(b);
        }
    }
    // Seconds `bytes` take on the line at `settings` (the port's are 9600,n,8,1 unless set).
    static double wire(int bytes, const char* settings = "9600,n,8,1") {
        return LineSettings::parse(QString::fromLatin1(settings)).wireSeconds(bytes);
    }
    std::vector<uint8_t> readAll() {
        std::vector<uint8_t> bytes;
        while (port.bytesWaiting() > 0) {
            bytes.push_back(port.readByte());
        }
        return bytes;
    }
};

TEST_F(LoopbackFixture, ClosedOrMissingPortFailsLikeTheRealOne) {
    EXPECT_THROW(port.writeByte(0xAA), KestavonError);
    EXPECT_THROW(port.readByte(), KestavonError);
    EXPECT_EQ(port.bytesWaiting(), 0);

    port.setDevicePresent(false);
    port.setCommPort(7);
    try {
        port.open();
        FAIL() << "opening a missing device must throw";
    } catch (const KestavonError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("COM7"))) << e.what();
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(board.frameLog().empty());

    port.setDevicePresent(true);
    port.open();
    EXPECT_THROW(port.setCommPort(2), KestavonError); // only while closed
    port.close();
    port.close(); // closing twice does nothing
    EXPECT_FALSE(port.isOpen());
}

TEST_F(LoopbackFixture, OpenHandsTheSettingsToTheBoard) {
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    EXPECT_EQ(board.lineSettings().parity, 'e');
    port.setSettings(QStringLiteral("115200,e,8,1"));
    port.open(); // reopening applies the new settings
    EXPECT_EQ(board.lineSettings().baudRate, 115200);
    ASSERT_EQ(port.opens().size(), 2u);
    EXPECT_EQ(port.opens()[0].toString(), QStringLiteral("9600,e,8,1"));
    EXPECT_THROW(port.setSettings(QStringLiteral("9600,x,8,1")), KestavonError);
}

TEST_F(LoopbackFixture, SettingsSwitchedOnTheOpenPortReachTheBoardAndEmptyTheInput) {
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    write(keyUp);
    ASSERT_TRUE(port.waitForInput(1000)); // its reply waits
    port.applySettings(QStringLiteral("115200,e,8,1"));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(board.lineSettings().baudRate, 115200);

    port.setRefusedBaudRate(38400);
    EXPECT_THROW(port.applySettings(QStringLiteral("38400,e,8,1")), SettingsRefused);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.portLog(), (QStringList{"open 9600,e,8,1", "switch 115200,e,8,1", "close"}));
    // On a closed port the settings wait for the next open.
    port.applySettings(QStringLiteral("9600,n,8,1"));
    port.open();
    EXPECT_EQ(port.opens().back().toString(), QStringLiteral("9600,n,8,1"));
}

TEST_F(LoopbackFixture, RecordsTheWireAndRepliesOnceTheRequestHasCrossedTheLine) {
    port.open();
    write(keyUp);
    EXPECT_EQ(port.written(), keyUp);
    EXPECT_EQ(port.bytesWaiting(), 0); // the board has not heard the whole frame yet
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_DOUBLE_EQ(clock.elapsed(), wire(10));
    EXPECT_EQ(readAll(), keyUpReply);
    EXPECT_EQ(board.keys(), std::vector<uint16_t>{cmdKeyUp});
}

TEST_F(LoopbackFixture, WaitMovesTheClockToALateReply) {
    board.setFault(CommandFault::Late);
    board.setLateDelay(2.5);
    port.open();
    write(keyUp);
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_FALSE(port.waitForInput(1000));
    EXPECT_FALSE(port.waitForInput(1000));
    EXPECT_DOUBLE_EQ(clock.elapsed(), 2.0);
    EXPECT_TRUE(port.waitForInput(1000)); // stops at the reply, not after the full second
    EXPECT_DOUBLE_EQ(clock.elapsed(), wire(10) + 2.5); // counted from the frame's arrival
    EXPECT_EQ(readAll(), keyUpReply);
    EXPECT_FALSE(port.waitForInput(40));
    EXPECT_DOUBLE_EQ(clock.elapsed(), wire(10) + 2.54);
}

TEST_F(LoopbackFixture, RepliesKeepTheirOrder) {
    board.setFault(CommandFault::Late);
    board.setLateDelay(1.0);
    port.open();
    write(keyUp);
    board.setFault(CommandFault::Late, false);
    write(hex("AA 55 01 8D 20 00 00 AE FF 00"));
    // The second reply is ready at once but cannot overtake the first.
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_TRUE(port.waitForInput(5000));
    EXPECT_EQ(readAll(), hex("AA 55 01 8B 20 00 00 AC FE 00  AA 55 01 8D 20 00 00 AE FE 00"));
}

TEST_F(LoopbackFixture, SurplusComesOnceTheFrameIsRead) {
    board.setFault(CommandFault::Surplus);
    port.open();
    write(keyUp);
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(port.bytesWaiting(), 10);
    EXPECT_EQ(port.bytesWaiting(), 10);
    for (int i = 0; i < 10; ++i) {
        port.readByte();
    }
    EXPECT_EQ(port.bytesWaiting(), 2);
}

TEST_F(LoopbackFixture, WhatTheBoardSendsWhileClosedIsLost) {
    board.setFault(CommandFault::Late);
    port.open();
    write(keyUp);
    port.close();
    clock.advance(10);
    port.open();
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_EQ(port.pendingChunks(), 0u);
    EXPECT_FALSE(port.waitForInput(100));
}

TEST_F(LoopbackFixture, InjectedBytesComeBeforeTheReply) {
    port.open();
    port.injectInput(hex("12 34"));
    write(keyUp);
    EXPECT_EQ(readAll(), hex("12 34")); // at once, before the reply is on its way back
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(readAll(), keyUpReply);
    EXPECT_EQ(port.written(), keyUp); // injected bytes are input, not wire traffic
}

// A mode that notes what the board hears, and answers each byte after `replyDelay`.
struct ListeningMode : BoardMode {
    std::vector<std::string>* heard;
    double replyDelay;
    ListeningMode(std::vector<std::string>* h, double delay) : heard(h), replyDelay(delay) {}
    const char* name() const override { return "listening"; }
    void receive(BoardModel& board, uint8_t byte) override {
        heard->push_back("byte");
        board.send({byte}, replyDelay);
    }
    void lineIdle(BoardModel&) override { heard->push_back("quiet"); }
};

TEST_F(LoopbackFixture, QuietLineAnswersAPartialRecordAtTheExactMoment) {
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    startUpdate(board, 9600, UpdateAck::Addressed);
    write(hex("04 00 00 80 FF FF FF 7F 00"));
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(readAll(), hex("FF"));
    clock.advance(0.1);
    write(hex("03 00 30")); // the PC gives up mid-record
    EXPECT_TRUE(port.waitForInput(3000));
    // 0.25 s after the last byte has reached the board
    const double quiet = wire(9, "9600,e,8,1") + 0.1 + wire(3, "9600,e,8,1") + 0.25;
    EXPECT_DOUBLE_EQ(clock.elapsed(), quiet);
    EXPECT_EQ(readAll(), hex("FE"));
    EXPECT_FALSE(port.waitForInput(1000)); // once per quiet spell
    EXPECT_DOUBLE_EQ(clock.elapsed(), quiet + 1.0);
}

TEST_F(LoopbackFixture, QuietLineComesOnceAfterTheBoardHasSentAll) {
    std::vector<std::string> heard;
    board.enterMode(std::make_unique<ListeningMode>(&heard, 1.0));
    port.open();
    write(hex("01"));
    EXPECT_FALSE(port.waitForInput(500)); // its answer is still on the way: not quiet
    EXPECT_EQ(heard, std::vector<std::string>{"byte"});
    EXPECT_TRUE(port.waitForInput(1000));
    EXPECT_DOUBLE_EQ(clock.elapsed(), wire(1) + 1.0);
    EXPECT_EQ(readAll(), hex("01"));
    EXPECT_FALSE(port.waitForInput(100));
    EXPECT_FALSE(port.waitForInput(5000));
    EXPECT_EQ(heard, (std::vector<std::string>{"byte", "quiet"}));

    // Time moved by hand: the board hears of the quiet before the next byte.
    board.enterMode(std::make_unique<ListeningMode>(&heard, 0.0));
    write(hex("02"));
    clock.advance(0.3);
    write(hex("03"));
    EXPECT_EQ(heard, (std::vector<std::string>{"byte", "quiet", "byte", "quiet", "byte"}));

    // No quiet for a line that has just been written to.
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(readAll(), hex("02 03"));
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(LoopbackFixture, QuietLineIsHeardWhileThePortIsClosed) {
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    startUpdate(board, 9600, UpdateAck::Addressed);
    write(hex("04 00 00 80 FF FF FF 7F 00"));
    write(hex("00 00 00 01 FF"));
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(readAll(), hex("FF FF"));
    port.close();
    EXPECT_FALSE(port.waitForInput(2000)); // the PC's pause with its port closed
    EXPECT_STREQ(board.modeName(), "command");
}

TEST_F(LoopbackFixture, BoardOutputHookLosesDelaysDoublesOrCorruptsAnAnswer) {
    std::vector<std::string> heard;
    board.enterMode(std::make_unique<ListeningMode>(&heard, 0.0));
    port.onBoardOutput = [](std::vector<OutputChunk>& chunks) {
        ASSERT_EQ(chunks.size(), 1u);
        OutputChunk copy = chunks.front();
        switch (copy.bytes.front()) {
        case 0x01: // lost
            chunks.clear();
            break;
        case 0x02: // late
            chunks.front().delay = 0.002;
            break;
        case 0x03: // twice, the second a millisecond later and corrupted
            copy.bytes.front() = 0x83;
            copy.delay += 0.001;
            chunks.push_back(copy);
            break;
        default:
            break;
        }
    };
    port.open();
    write(hex("01"));
    EXPECT_FALSE(port.waitForInput(100));
    EXPECT_EQ(port.bytesWaiting(), 0);

    struct Arrival {
        double after; // seconds after the byte was written
        std::vector<uint8_t> bytes;
    };
    const std::pair<uint8_t, std::vector<Arrival>> cases[] = {
        {0x02, {{wire(1) + 0.002, hex("02")}}},
        {0x03, {{wire(1), hex("03")}, {wire(1) + 0.001, hex("83")}}},
        {0x04, {{wire(1), hex("04")}}},
    };
    for (const auto& [byte, arrivals] : cases) {
        const double sent = clock.elapsed();
        write({byte});
        for (const Arrival& a : arrivals) {
            EXPECT_TRUE(port.waitForInput(100)) << int(byte);
            EXPECT_DOUBLE_EQ(clock.elapsed(), sent + a.after) << int(byte);
            EXPECT_EQ(readAll(), a.bytes) << int(byte);
        }
        EXPECT_FALSE(port.waitForInput(10)) << int(byte);
    }
}

TEST_F(LoopbackFixture, NoiseComesAtItsTimeAndIsNoAnswerOfTheBoard) {
    std::vector<std::string> heard;
    port.open();
    port.injectInputAt(0.020, hex("66 77"));
    port.injectInputAt(0.0005, hex("55")); // before the reply, which comes at wire(10)
    port.injectInputAt(0.015, hex("99"));
    write(keyUp);
    const std::pair<double, std::vector<uint8_t>> arrivals[] = {
        {0.0005, hex("55")}, {wire(10), keyUpReply}, {0.015, hex("99")}, {0.020, hex("66 77")}};
    for (const auto& [at, bytes] : arrivals) {
        EXPECT_TRUE(port.waitForInput(100));
        EXPECT_DOUBLE_EQ(clock.elapsed(), at);
        EXPECT_EQ(readAll(), bytes);
    }

    // Noise to come does not keep the line from going quiet for the board; it is lost while
    // the port is closed, and noise taken back never comes.
    board.enterMode(std::make_unique<ListeningMode>(&heard, 0.0));
    write(hex("01"));
    EXPECT_TRUE(port.waitForInput(100));
    EXPECT_EQ(readAll(), hex("01"));
    port.injectInputAt(clock.elapsed() + 0.5, hex("12"));
    port.injectInputAt(clock.elapsed() + 1.5, hex("34"));
    EXPECT_FALSE(port.waitForInput(400));
    EXPECT_EQ(heard, (std::vector<std::string>{"byte", "quiet"}));
    port.close();
    EXPECT_FALSE(port.waitForInput(200));
    port.open();
    port.cancelInjectedInput();
    EXPECT_FALSE(port.waitForInput(2000));
    EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST_F(LoopbackFixture, WaitOnAClosedPortStillLetsTimePass) {
    EXPECT_FALSE(port.waitForInput(250));
    EXPECT_DOUBLE_EQ(clock.elapsed(), 0.25);
}

// One wait over several ports on the clock: it ends at whatever comes first on any of them,
// a board's reply or noise, the first port's or the last's, and otherwise at its time-out.
TEST(LoopbackPorts, AWaitOverSeveralPortsEndsAtTheFirstArrivalOnAnyOfThem) {
    ManualClock clock;
    BoardModel first{1};
    first.setFault(CommandFault::Late);
    first.setLateDelay(0.5);
    LoopbackPort com1{first, clock, 1};
    LoopbackPort com2{clock, 2};
    LoopbackPort com4{clock, 4};
    const std::vector<SerialPort*> ports = {&com1, &com2, &com4};
    for (LoopbackPort* port : {&com1, &com2, &com4}) {
        port->open();
    }
    for (uint8_t b : keyUp) {
        com1.writeByte(b);
    }
    const double reply = LineSettings{}.wireSeconds(10) + 0.5;
    com4.injectInputAt(0.2, hex("44"));
    com2.injectInputAt(0.3, hex("22"));
    com4.injectInputAt(reply + 0.1, hex("45"));

    const std::pair<double, LoopbackPort*> arrivals[] = {
        {0.2, &com4}, {0.3, &com2}, {reply, &com1}, {reply + 0.1, &com4}};
    for (const auto& [at, port] : arrivals) {
        SCOPED_TRACE(port->commPort());
        EXPECT_TRUE(waitForAnyInput(ports, 1000));
        EXPECT_DOUBLE_EQ(clock.elapsed(), at);
        for (LoopbackPort* other : {&com1, &com2, &com4}) {
            EXPECT_EQ(other->bytesWaiting() > 0, other == port) << "COM" << other->commPort();
        }
        discardWaiting(*port);
    }
    // Nothing more comes: the wait lasts its time exactly.
    const double before = clock.elapsed();
    EXPECT_FALSE(waitForAnyInput(ports, 750));
    EXPECT_DOUBLE_EQ(clock.elapsed(), before + 0.75);
}

} // namespace
