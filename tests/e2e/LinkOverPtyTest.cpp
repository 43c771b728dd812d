// The remote keys and the device-number query over pseudo-terminals, with the real serial
// layer, against zeko-sim.
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "RecordingPanel.h"
#include "RemoteKeys.h"
#include "SimProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace kestavon;

namespace {
// Sends remote keys and the device-number query through a CommLink and a real DeviceSerialPort to
// a simulator process, over one pseudo-terminal per COM number. A test fills in panel fields, runs
// a command and checks the link's RxDStatus, what the panel recorded, or the frame lines the
// simulator logs. Member order matters: link comes last because its initializer takes the panel
// and clock and calls portMap(), which asks sim for its device paths.
struct OverPty : testing::Test {
    // COM1: board 1, COM2: board 7, COM3: a board that never answers.
    test::SimProcess sim{ZEKO_SIM_PATH,
                         {"--com", "1", "--device", "1", "--com", "2", "--device", "7", "--com",
                          "3", "--device", "1", "--fault", "silent"}};
    test::RecordingPanel panel;
    SystemClock clock;
    CommLink link{panel, clock, std::make_unique<DeviceSerialPort>(portMap())};

    PortMap portMap() {
        PortMap map(std::map<int, QString>(sim.ports()));
        // COM9 leads to a path that does not exist, so opening it fails while COM1 to COM3 stay
        // usable in the same map.
        map.set(9, QStringLiteral("/nonexistent/ttyZEKO9"));
        return map;
    }
};
} // namespace

TEST_F(OverPty, EachKeyReachesTheBoardAsItsFrame) {
    const struct {
        uint16_t cmd;
        // The command goes low byte first, and the eighth byte is the sum of the five before it:
        // for Up, 01 + 8B + 20 + 00 + 00 = AC.
        const char* frame;
    } keys[] = {{cmdKeyUp, "AA 55 01 8B 20 00 00 AC FF 00"},
                {cmdKeyDown, "AA 55 01 8D 20 00 00 AE FF 00"},
                {cmdKeyLeft, "AA 55 01 B6 20 00 00 D7 FF 00"},
                {cmdKeyRight, "AA 55 01 B7 20 00 00 D8 FF 00"},
                {cmdKeyOk, "AA 55 01 8C 20 00 00 AD FF 00"}};
    for (const auto& key : keys) {
        keyCommand(link, key.cmd);
        // The simulator logs from its own process, so its line may come after keyCommand has
        // returned and has to be waited for.
        EXPECT_TRUE(sim.waitForLine(QStringLiteral("COM1 PC>  %1").arg(key.frame))) << key.frame;
        EXPECT_EQ(link.RxDStatus, status::correct) << key.frame;
        EXPECT_FALSE(link.Serialcomm().isOpen());
    }
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST_F(OverPty, TheQueryPutsTheBoardsNumberIntoTheField) {
    panel.fields[Field::SerialComm_Port] = "2";
    aSerialComm_QueryZEKONo(link);
    EXPECT_EQ(panel.fieldText(Field::SerialComm_ZEKONo), "7");
    // The query is addressed to 00 rather than to a known board, and its sum is 50 + 55 = A5.
    EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 00 00 50 00 55 A5 FF 00"));

    // The following key goes to board 7 and is answered.
    keyCommand(link, cmdKeyUp);
    EXPECT_EQ(link.RxDStatus, status::correct);
    // The 07 comes from the field the query filled: 07 + 8B + 20 = B2.
    EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 07 8B 20 00 00 B2 FF 00"));
}

TEST_F(OverPty, EvenParityAndNoParityBothWorkOnAPseudoTerminal) {
    for (int parityNone : {0, 1}) {
        panel.setCheck(CheckBox::SerialComm_ParityNone, parityNone);
        openCommandLink(link);
        EXPECT_EQ(link.Serialcomm().settings().parity, parityNone ? 'n' : 'e');
        EXPECT_TRUE(link.SendTxDBuffer(1, cmdKeyOk, 0));
        // Parity is taken over at opening, so the port is closed before the next round sets the
        // box the other way.
        link.closeMainPort();
    }
}

TEST_F(OverPty, ASilentBoardLeavesZeroInTheFieldAfterTheTimeout) {
    panel.fields[Field::SerialComm_Port] = "3";
    panel.fields[Field::SerialComm_Timeout] = "1";
    // A value other than 0 beforehand shows that the query itself overwrites the field when no
    // answer comes.
    panel.fields[Field::SerialComm_ZEKONo] = "5";
    aSerialComm_QueryZEKONo(link);
    EXPECT_EQ(panel.fieldText(Field::SerialComm_ZEKONo), "0");
    EXPECT_EQ(link.RxDStatus, 0);
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_FALSE(link.Serialcomm().isOpen());
    EXPECT_GT(panel.responsiveCalls, 10); // the window was kept painted while waiting
}

TEST_F(OverPty, AMissingPortIsReportedByNameAndTheNextOperationWorks) {
    panel.fields[Field::SerialComm_Port] = "9";
    const Outcome missing = keyCommand(link, cmdKeyUp);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_EQ(missing.messages, panel.messages); // shown and recorded alike
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(panel.messages[0].contains("COM9")) << panel.messages[0].toStdString();
    EXPECT_TRUE(panel.messages[0].contains("/nonexistent/ttyZEKO9"));
    EXPECT_FALSE(link.Serialcomm().isOpen());

    panel.fields[Field::SerialComm_Port] = "1";
    keyCommand(link, cmdKeyUp);
    EXPECT_EQ(panel.messages.size(), 1);
    EXPECT_EQ(link.RxDStatus, status::correct);
}

TEST_F(OverPty, BadFieldsAreReportedBeforeAnyByteIsWritten) {
    // 256 is one more than the frame's single number byte can hold.
    const struct {
        Field field;
        const char* text;
        const char* inMessage;
    } cases[] = {{Field::SerialComm_ZEKONo, "256", "256"},
                 {Field::SerialComm_ZEKONo, "-1", "-1"},
                 {Field::SerialComm_ZEKONo, "eins", "ZEKO Nr"},
                 {Field::SerialComm_Port, "x", "COM-Port"},
                 {Field::SerialComm_Port, "0", "COM-Port"}};
    for (const auto& c : cases) {
        // A new panel and link per case keep each message count at one; the fixture's own link
        // stays unused, so any logged frame would come from these cases.
        test::RecordingPanel fresh;
        fresh.fields[c.field] = c.text;
        CommLink other(fresh, clock, std::make_unique<DeviceSerialPort>(portMap()));
        keyCommand(other, cmdKeyUp);
        ASSERT_EQ(fresh.messages.size(), 1) << c.text;
        EXPECT_TRUE(fresh.messages[0].contains(c.inMessage)) << fresh.messages[0].toStdString();
        EXPECT_FALSE(other.Serialcomm().isOpen());
    }
    // The board saw none of these.
    EXPECT_FALSE(sim.waitForLine("PC>", 300));
}

TEST_F(OverPty, ABoardThatVanishesMidWaitIsReportedAndThePortClosed) {
    panel.fields[Field::SerialComm_Port] = "3";
    // The timeout has to outlast the 300 ms before the kill; otherwise the wait would end as it
    // does for a silent board, without an exception.
    panel.fields[Field::SerialComm_Timeout] = "5";
    openCommandLink(link);
    const qint64 pid = sim.process().processId();
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    try {
        link.SendTxDBuffer(1, cmdKeyUp, 0);
        ADD_FAILURE() << "the lost line went unnoticed";
    } catch (const KestavonError& e) {
        EXPECT_TRUE(e.description().contains("COM3")) << e.description().toStdString();
    }
    killer.join();
    EXPECT_FALSE(link.Serialcomm().isOpen());
}

TEST_F(OverPty, ThePortMapIsReadEachTimeThePortOpens) {
    // As a user maps COM4 in the settings file while the program runs.
    std::map<int, QString> entries{{4, QStringLiteral("/nonexistent/ttyZEKO4")}};
    // The port gets a function instead of a finished map. It captures entries by reference, so
    // entries is declared first and outlives the link.
    CommLink mapped(panel, clock, std::make_unique<DeviceSerialPort>(std::function<PortMap()>([&] {
                        return PortMap(entries);
                    })));
    panel.fields[Field::SerialComm_Port] = "4";
    keyCommand(mapped, cmdKeyUp);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_EQ(panel.messages[0], "Die Schnittstelle COM4 (/nonexistent/ttyZEKO4) gibt es nicht.");

    entries[4] = sim.ports().at(1);
    keyCommand(mapped, cmdKeyUp);
    EXPECT_EQ(panel.messages.size(), 1);
    EXPECT_EQ(mapped.RxDStatus, status::correct);
}

TEST_F(OverPty, APortInUseSaysSo) {
    openCommandLink(link);
    // Both ports live in this one process and their maps give the same device, so the refusal
    // needs no second program.
    DeviceSerialPort second(portMap());
    second.setCommPort(1);
    second.setSettings(QStringLiteral("9600,n,8,1"));
    try {
        second.open();
        ADD_FAILURE() << "a port in use opened a second time";
    } catch (const KestavonError& e) {
        EXPECT_EQ(e.description(), "Die Schnittstelle COM1 (" + sim.ports().at(1) +
                                       ") ist belegt: ein anderes Programm benutzt sie.");
    }
    link.closeMainPort();
}
