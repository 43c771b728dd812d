// The port group's rules on their own: moving states, the byte exchange with its one
// deadline, clearing and closing the ports.
#include "BootRig.h"
#include "CommandMode.h"

#include <gtest/gtest.h>

using namespace kestavon;
using kestavon::test::BootRig;

namespace {

// Boards that run their firmware ignore single bytes: the answers come from injectInput.
struct QuietRig : BootRig {
    QuietRig() {
        for (sim::BoardModel& board : boards) {
            board.enterMode(std::make_unique<sim::CommandMode>());
        }
    }
    void open(std::initializer_list<int> which) {
        for (int k : which) {
            group->boot_OpenPort(group->port(k), static_cast<uint8_t>(k),
                                 group->BootActive[static_cast<size_t>(k)]);
        }
    }
    sim::LoopbackPort& port(int k) { return *slot(k); }
};

// A slot moves to settostate when its state equals fromstate and its BootActive equals foractive;
// a fromstate of -1 skips both conditions.
struct SetStatusCase {
    int16_t settostate, fromstate, foractive;
    std::array<int16_t, 4> before;
    std::array<int16_t, 4> after;
};

// In the third case foractive 0 selects COM3 and COM4. COM3 is at 1 and moves to 2; COM4 is at 0,
// not at fromstate 1, and stays.
TEST(BootGroup, SetStatusMovesOnlyTheMatchingSlots) {
    // COM1 and COM2 active, COM3 and COM4 not.
    const SetStatusCase cases[] = {
        {0, -1, 0, {3, 2, 4, 1}, {0, 0, 0, 0}}, // -1 sets all four, active or not
        {1, 0, -1, {0, 0, 0, 0}, {1, 1, 0, 0}}, // opened ports
        {2, 1, 0, {1, 1, 1, 0}, {1, 1, 2, 0}},  // silent ports
        {4, 3, 0, {3, 3, 3, 2}, {3, 3, 4, 2}},  // an active 3 and an inactive 2 stay
        {5, 3, -1, {3, 4, 3, 3}, {5, 4, 3, 3}}, // inactive ports at 3 stay
    };
    for (const SetStatusCase& c : cases) {
        QuietRig rig;
        rig.open({1, 2});
        // Puts all slots at 9, a state no case uses, so the loop below can pick out the slots it
        // has not set yet.
        rig.group->boot_SetStatus(9, -1, 0);
        for (int k = 1; k <= 4; ++k) {
            // Only slot k carries flag 7 for a moment: that moves only slot k.
            const auto slot = static_cast<size_t>(k);
            const int16_t flag = rig.group->BootActive[slot];
            rig.group->BootActive[slot] = 7;
            rig.group->boot_SetStatus(c.before[slot - 1], 9, 7);
            // The real flag must be back before the call under test, which selects slots by it.
            rig.group->BootActive[slot] = flag;
        }
        rig.group->boot_SetStatus(c.settostate, c.fromstate, c.foractive);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(rig.group->state(k), c.after[static_cast<size_t>(k - 1)])
                << "call " << c.settostate << "," << c.fromstate << "," << c.foractive << " COM"
                << k;
        }
    }
}

TEST(BootGroup, ShowStatusLeavesAnUnknownStateAsItStands) {
    QuietRig rig;
    rig.group->boot_SetStatus(3, -1, 0);
    rig.group->boot_ShowStatus();
    rig.group->boot_SetStatus(7, -1, 0);
    // Drops the paints of the first drawing, so the check below sees only what the call with the
    // unknown state 7 painted: all four fields again, with their old text.
    rig.panel.bootPaints.clear();
    rig.group->boot_ShowStatus();
    EXPECT_EQ(rig.panel.bootText[1], "COM 2 RUN ");
    EXPECT_EQ(rig.panel.bootPaints,
              (QStringList{"0:COM 1 RUN ", "1:COM 2 RUN ", "2:COM 3 RUN ", "3:COM 4 RUN "}));
}

// One call of boot_Sendbyte: b is the byte sent, m the mode. The expected result is true when no
// port is active afterwards. In activeAfter, -1 is a port still taking part and 0 a dropped one.
struct SendCase {
    const char* name;
    QString wrongmsg, nomsg;
    uint8_t b, m;
    std::array<std::vector<uint8_t>, 4> answers; // injected per slot before the call
    QStringList messages;
    std::array<int16_t, 4> activeAfter;
    bool result;
};

// With a wrong-answer text set, the answer must equal the sent byte. In the second case 0x41 is
// sent: COM2 and COM3 return it and stay, while COM1 with 0x42 and COM4 with 0x40 are dropped,
// giving two messages "W".
TEST(BootGroup, SendbyteDropsThePortsThatFailTheirCheck) {
    const std::vector<uint8_t> none;
    const SendCase cases[] = {
        {"no texts: any answer is taken, silence drops without a word",
         "",
         "",
         0x41,
         2,
         {std::vector<uint8_t>{0x42}, none, std::vector<uint8_t>{0x41}, none},
         {},
         {-1, 0, -1, 0},
         false},
        {"wrong answer with its text set",
         "W",
         "N",
         0x41,
         2,
         {std::vector<uint8_t>{0x42}, std::vector<uint8_t>{0x41}, std::vector<uint8_t>{0x41},
          std::vector<uint8_t>{0x40}},
         {"W", "W"},
         {0, -1, -1, 0},
         false},
        {"every port silent: one text per port, in slot order",
         "W",
         "N",
         0x00,
         2,
         {none, none, none, none},
         {"N", "N", "N", "N"},
         {0, 0, 0, 0},
         true},
        {"mode 0 only tells whether a port is active",
         "W",
         "N",
         0x00,
         0,
         {none, none, none, none},
         {},
         {-1, -1, -1, -1},
         false},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuietRig rig;
        rig.open({1, 2, 3, 4});
        for (int k = 1; k <= 4; ++k) {
            // The answers are queued before the byte goes out, so boot_Sendbyte must not empty the
            // receive buffers first.
            rig.port(k).injectInput(c.answers[static_cast<size_t>(k - 1)]);
        }
        rig.group->boot_SetErrMsg(c.wrongmsg, c.nomsg);
        EXPECT_EQ(rig.group->boot_Sendbyte(c.b, c.m), c.result);
        EXPECT_EQ(rig.panel.messages, c.messages);
        for (int k = 1; k <= 4; ++k) {
            const int16_t active = c.activeAfter[static_cast<size_t>(k - 1)];
            EXPECT_EQ(rig.group->BootActive[static_cast<size_t>(k)], active) << "COM" << k;
            // Dropping a port also closes it; a cleared flag alone is not enough.
            EXPECT_EQ(rig.port(k).isOpen(), active == -1) << "COM" << k;
        }
    }
}

// With a timeout of 2 seconds, two silent ports waited for one after the other would take about 4.
// The upper bound of 2.1 rules that out and leaves a little room for the polling.
TEST(BootGroup, SilentPortsShareOneDeadline) {
    QuietRig rig;
    rig.panel.fields[Field::SerialComm_Timeout] = "2";
    rig.open({2, 3});
    const double before = rig.clock.elapsed();
    EXPECT_TRUE(rig.group->boot_Sendbyte(0x00, 3));
    const double waited = rig.clock.elapsed() - before;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 2.1);
}

// No port was opened, so the call returns true at once, the same result as when the last port
// drops out.
TEST(BootGroup, NothingActiveMeansNoWaitAndNoByte) {
    QuietRig rig;
    EXPECT_TRUE(rig.group->boot_Sendbyte(0x55, 3));
    EXPECT_EQ(rig.clock.elapsed(), 0.0);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(rig.port(k).written().empty());
    }
}

// Both bytes are waiting before the first call, yet each call takes just one. The second stays
// queued and is not lost. No wrong-answer text is set, so 0x11 in reply to 0 does not drop the
// port.
TEST(BootGroup, SecondAnswerWaitsForTheNextReceive) {
    QuietRig rig;
    rig.open({1});
    rig.port(1).injectInput({0x11, 0x22});
    rig.group->boot_Sendbyte(0, 2);
    EXPECT_EQ(rig.group->BootRxByte[1], 0x11);
    rig.group->boot_Sendbyte(0, 2);
    EXPECT_EQ(rig.group->BootRxByte[1], 0x22);
    EXPECT_EQ(rig.group->BootActive[1], -1);
}

// A board's byte that comes while a line is still on its way to it is a left-over, however
// late in that time and on whichever port: the board drops out, the others take their
// answers. (At 56000 baud a line of five bytes takes 0.89 ms; the left-over comes 0.1 ms
// before its end.)
TEST(BootGroup, ALeftOverLateInTheLinesTimeDropsItsBoardOnAnyPort) {
    const double lineEnd = LineSettings::parse(QStringLiteral("56000,n,8,1")).wireSeconds(5);
    for (const int k : {0, 1, 2, 4}) {
        SCOPED_TRACE(k);
        QuietRig rig;
        rig.open({1, 2, 3, 4});
        rig.group->boot_SetErrMsg({}, QStringLiteral("Send Main: No Ack"));
        for (int i = 0; i < 5; ++i) {
            rig.group->boot_Sendbyte(0x11, 1);
        }
        for (int slot = 1; slot <= 4; ++slot) {
            rig.port(slot).answerAfterLine({0x11}, 0.0002);
        }
        if (k != 0) {
            rig.port(k).injectInputAt(lineEnd - 0.0001, {0xEE});
        }
        rig.group->boot_Sendbyte(0x00, 2);
        const QStringList expected =
            k != 0 ? QStringList{QStringLiteral("Die Platine an COM %1 hat zu früh oder doppelt "
                                                "geantwortet; eine Antwort lässt sich keiner "
                                                "Zeile sicher zuordnen. Sie wird nicht weiter "
                                                "geladen.")
                                     .arg(k)}
                   : QStringList{};
        EXPECT_EQ(rig.panel.messages, expected);
        for (int slot = 1; slot <= 4; ++slot) {
            const auto i = static_cast<size_t>(slot);
            EXPECT_EQ(rig.group->BootActive[i], slot == k ? 0 : -1) << "COM" << slot;
            if (slot != k) {
                EXPECT_EQ(rig.group->BootRxByte[i], 0x11) << "COM" << slot;
            }
        }
    }
}

TEST(BootGroup, AnAnswerAfterTheLastLineDropsItsBoardOnAnyPort) {
    // After a line of five bytes the line must stay quiet for 0.89 ms at 56000 baud; a byte
    // that comes meanwhile on any port ends the wait and is taken as a left-over.
    for (const int k : {0, 1, 2, 4}) {
        SCOPED_TRACE(k);
        QuietRig rig;
        rig.open({1, 2, 3, 4});
        rig.group->boot_SetErrMsg({}, QStringLiteral("Send Main: No Ack"));
        if (k != 0) {
            rig.port(k).injectInputAt(rig.clock.elapsed() + 0.0003, {0xFF});
        }
        rig.group->boot_CheckQuiet(5);
        ASSERT_EQ(rig.panel.messages.size(), k != 0 ? 1 : 0);
        if (k != 0) {
            EXPECT_TRUE(rig.panel.messages.front().contains(QStringLiteral("COM %1").arg(k)))
                << rig.panel.messages.front().toStdString();
        }
        for (int slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(rig.group->BootActive[static_cast<size_t>(slot)], slot == k ? 0 : -1)
                << "COM" << slot;
        }
    }
}

TEST(BootGroup, ClearBufferAndClosePortsTouchWhatTheyShould) {
    QuietRig rig;
    rig.open({1, 2, 3});
    // Makes the flag and the port disagree on purpose: clearing goes by the flag and skips COM2,
    // whereas closing must reach it although its flag is already 0.
    rig.group->BootActive[2] = 0; // dropped by a check, still open
    rig.port(1).injectInput({1, 2, 3});
    rig.port(2).injectInput({4});
    rig.group->boot_ClearBuffer();
    EXPECT_EQ(rig.port(1).bytesWaiting(), 0);
    EXPECT_EQ(rig.port(2).bytesWaiting(), 1); // inactive: untouched

    rig.group->boot_ClosePorts();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FALSE(rig.port(k).isOpen()) << "COM" << k;
        EXPECT_EQ(rig.group->BootActive[static_cast<size_t>(k)], 0);
    }
}

// Ports a failed bootstrap left open stay the program's: on the same number they take the
// loader's line in place, their input emptied. The main port left open on another COM port
// (by another operation) is closed and opened as COM1.
TEST(BootGroup, APortLeftOpenStaysOpenAndTakesTheLoadersLine) {
    QuietRig rig;
    rig.open({2});
    rig.port(2).injectInput({7});
    rig.port(1).setCommPort(5);
    rig.port(1).setSettings(QStringLiteral("9600,e,8,1"));
    rig.port(1).open();
    rig.port(1).clearPortLog();
    rig.port(2).clearPortLog();
    rig.open({1, 2});
    EXPECT_EQ(rig.port(1).portLog(), (QStringList{"close", "open 56000,n,8,1"}));
    EXPECT_EQ(rig.port(1).commPort(), 1);
    EXPECT_EQ(rig.port(2).portLog(), QStringList{"switch 56000,n,8,1"});
    EXPECT_EQ(rig.port(2).bytesWaiting(), 0);
    EXPECT_EQ(rig.group->BootActive[1], -1);
    EXPECT_EQ(rig.group->BootActive[2], -1);
}

TEST(BootGroup, MissingPortTakesNoPartWithoutAMessage) {
    QuietRig rig;
    // Has to come before open(), since the opening attempt is what finds the device absent and
    // leaves the flag at 0.
    rig.port(2).setDevicePresent(false);
    rig.open({1, 2});
    EXPECT_EQ(rig.group->BootActive[1], -1);
    EXPECT_EQ(rig.group->BootActive[2], 0);
    EXPECT_TRUE(rig.panel.messages.isEmpty());
    // Slot 1 is the main port, opened as COM1 whatever SerialComm_Port says.
    EXPECT_EQ(rig.port(1).commPort(), 1);
}

} // namespace
