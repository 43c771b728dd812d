// zeko-sim as a program: a board on a pseudo-terminal, reached through the real serial layer
// by the port map it writes.
#include "CommLink.h"
#include "PortMap.h"
#include "QtSerialPort.h"
#include "RecordingPanel.h"
#include "RemoteKeys.h"
#include "SimProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using kestavon::test::RecordingPanel;
using kestavon::test::SimProcess;

namespace {

// Generous bound for the program's replies on a loaded machine; no test waits it out.
constexpr int patienceMs = 20000;

TEST(ZekoSim, BoardOnAPseudoTerminalAnswersTheSerialLayer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM1"));
    const QString ini = dir.filePath(QStringLiteral("kestavon.ini"));
    SimProcess sim(ZEKO_SIM_PATH,
                   {"--settings", ini, "--com", "1", "--device", "3", "--link", link});

    const QStringList first = sim.lines().first().split(' ');
    ASSERT_EQ(first.size(), 4) << sim.lines().join('\n').toStdString();
    EXPECT_EQ(first[0], "COM1");
    EXPECT_TRUE(first[1].startsWith("/dev/"));
    EXPECT_EQ(first[3], link);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), first[1]);

    QSettings store(ini, QSettings::IniFormat);
    const PortMap map = PortMap::load(store);
    EXPECT_EQ(map.devicePath(1), link);

    RecordingPanel panel;
    SystemClock clock;
    CommLink commLink(panel, clock, std::make_unique<QtSerialPort>(map));

    aSerialComm_QueryZEKONo(commLink);
    EXPECT_EQ(panel.fieldText(Field::SerialComm_ZEKONo), "3");
    EXPECT_TRUE(sim.waitForLine("COM1 PC>  AA 55 00 00 50 00 55 A5 FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM1 <ZEKO AA 55 03 00 50 03 00 56 FE 00"));

    keyCommand(commLink, cmdKeyUp); // the port was closed in between and opens again
    EXPECT_EQ(commLink.RxDStatus, status::correct);
    EXPECT_TRUE(sim.waitForLine("COM1 PC>  AA 55 03 8B 20 00 00 AE FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM1 <ZEKO AA 55 03 8B 20 00 00 AE FE 00"));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();

    sim.process().terminate();
    ASSERT_TRUE(sim.process().waitForFinished(patienceMs));
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()); // its link goes with it
}

TEST(ZekoSim, FaultSwitchedOnFromStandardInput) {
    SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "2"});
    RecordingPanel panel;
    SystemClock clock;
    panel.fields[Field::SerialComm_Port] = "2";
    CommLink commLink(panel, clock,
                      std::make_unique<QtSerialPort>(PortMap({{2, sim.ports().at(2)}})));

    sim.process().write("COM2 fault bad-checksum\n");
    ASSERT_TRUE(sim.waitForLine("COM2 device 1 faults bad-checksum"));
    keyCommand(commLink, cmdKeyUp);
    EXPECT_EQ(commLink.RxDStatus, status::startBytes | status::commandEcho | status::endBytes);

    sim.process().write("COM2 fault bad-checksum off\n");
    ASSERT_TRUE(sim.waitForLine("COM2 device 1 faults none"));
    keyCommand(commLink, cmdKeyUp);
    EXPECT_EQ(commLink.RxDStatus, status::correct);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST(ZekoSim, BadArgumentsEndWithCode2) {
    const std::vector<QStringList> cases = {{},
                                            {"--com", "0"},
                                            {"--device", "1"},
                                            {"--com", "1", "--fault", "sometimes"},
                                            {"--com", "1", "--com", "1"},
                                            {"--frobnicate"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess sim;
        sim.start(ZEKO_SIM_PATH, args);
        ASSERT_TRUE(sim.waitForFinished(patienceMs));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_FALSE(sim.readAllStandardError().isEmpty());
        EXPECT_FALSE(sim.readAllStandardOutput().contains("ready"));
    }
}

} // namespace
