// A real firmware update over a pseudo-terminal with the real serial layer, against zeko-sim:
// the image the board stored must be the file's.
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "FirmwareUpdate.h"
#include "IntelHex.h"
#include "KestavonError.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace kestavon;
using test::readAll;

namespace {

// Gives the bytes of the firmware image. The fixed seed and the standard's exact definition of
// mt19937 make them the same on each run, so a failure can be repeated; each byte is the low 8
// bits of one draw.
std::vector<uint8_t> randomImage(size_t size) {
    std::mt19937 random(7);
    std::vector<uint8_t> image(size);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }
    return image;
}

// Members are initialised in declaration order, so dir must stay ahead of the two paths built from
// it. Each test makes its simulator and link as locals, which are gone before the panel, the clock
// and the directory are destroyed.
struct FirmwareOverPty : testing::Test {
    QTemporaryDir dir;
    QString hexPath = dir.filePath("fw.h86");
    QString imagePath = dir.filePath("stored.bin");
    std::vector<uint8_t> image = randomImage(2000);
    test::RecordingPanel panel;
    SystemClock clock;

    void SetUp() override {
        test::writeFile(hexPath, test::intelHex(image));
        panel.fields[Field::Firmware_Update_FileName] = hexPath;
    }

    // Copies the image into the type readAll's result is compared with; the explicit size keeps
    // zero bytes from ending it early.
    QByteArray imageBytes() const {
        return QByteArray(reinterpret_cast<const char*>(image.data()),
                          static_cast<qsizetype>(image.size()));
    }
};

} // namespace

TEST_F(FirmwareOverPty, BoardWaitingForTheUpdateStoresTheFile) {
    // Board 3 on COM1 waits for an update at 115200; board 0 on COM2 in the ring.
    test::SimProcess sim(ZEKO_SIM_PATH,
                         {"--quiet", "--com", "1", "--device", "3", "--update", "115200", "--image",
                          imagePath, "--com", "2", "--device", "0", "--update-ring", "115200",
                          "--image", imagePath + "2"});
    // The simulator has to be running first, since its ports() supplies the map from COM numbers
    // to device paths.
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    panel.baudrate = 3;
    // COM port and board number, which must match the --com and --device pairs above.
    const std::pair<const char*, const char*> boards[] = {{"1", "3"}, {"2", "0"}};
    for (const auto& [com, zekoNo] : boards) {
        panel.fields[Field::SerialComm_Port] = com;
        panel.fields[Field::SerialComm_ZEKONo] = zekoNo;
        aFirmware_Update(link);
        EXPECT_TRUE(panel.messages.isEmpty())
            << com << ": " << panel.messages.join('\n').toStdString();
        // The same link serves both boards, so the port must be closed again before the next pass
        // selects another one.
        EXPECT_FALSE(link.Serialcomm().isOpen());
    }
    // zeko-sim writes the image once the last acknowledgement is out.
    EXPECT_TRUE(sim.waitForLine("COM1 image " + imagePath));
    EXPECT_TRUE(sim.waitForLine("COM2 image " + imagePath + "2"));
    EXPECT_EQ(readAll(imagePath), imageBytes());
    EXPECT_EQ(readAll(imagePath + "2"), imageBytes());
}

TEST_F(FirmwareOverPty, StartCommandTakesTheBoardFromCommandsToTheUpdate) {
    // Started without --update, so the board takes commands first; --quiet is left out because the
    // test waits for a traffic line below.
    test::SimProcess sim(ZEKO_SIM_PATH, {"--com", "1", "--device", "1", "--image", imagePath,
                                         "--fault", "reject-once=5"});
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    panel.baudrate = 2;
    panel.setCheck(CheckBox::Firmware_UpdateperRemote, 1);
    aFirmware_Update(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_TRUE(sim.waitForLine("COM1 PC>  AA 55 01 00 70 08 00 79 FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM1 image " + imagePath));
    EXPECT_EQ(readAll(imagePath), imageBytes());
    // The last record sent is the Intel HEX end record. The count fits 16 bytes a record: 2000 /
    // 16 = 125 data records, plus the end record, gives 126. The rejection asked for above must
    // not change it.
    EXPECT_EQ(panel.term, "# 126> :00000001FF");
}

TEST_F(FirmwareOverPty, NoOtherProgramGetsThePortWhileTheBoardRestarts) {
    test::SimProcess sim(ZEKO_SIM_PATH,
                         {"--quiet", "--com", "1", "--device", "1", "--image", imagePath});
    const PortMap map(std::map<int, QString>(sim.ports()));
    CommLink link(panel, clock, std::make_unique<DeviceSerialPort>(map));
    panel.baudrate = 2;
    panel.setCheck(CheckBox::Firmware_UpdateperRemote, 1);
    // The board has taken the start command and restarts; the line is still at the command
    // settings. A production script's query comes now.
    QStringList refusals;
    // Runs inside aFirmware_Update, whenever the link code lets the panel respond. It captures
    // locals by reference, so it must not be called after the test body ends.
    panel.onStayResponsive = [&] {
        // Acts only after a correct reply with the line still at 9600, and only once: the first
        // attempt leaves an entry in refusals, which blocks later ones.
        if (link.RxDStatus != status::correct || link.Serialcomm().settings().baudRate != 9600 ||
            !refusals.isEmpty()) {
            return;
        }
        DeviceSerialPort other(map);
        other.setSettings(QStringLiteral("9600,e,8,1"));
        try {
            other.open();
            // A successful open is recorded too, so the comparison below fails with a readable
            // value.
            refusals << QStringLiteral("opened");
        } catch (const KestavonError& e) {
            // Caught here so that the refusal does not unwind through the running update.
            refusals << e.description();
        }
    };
    aFirmware_Update(link);
    // Requires exactly one refusal. An empty list fails as well, so the test cannot pass when the
    // callback never met its moment.
    EXPECT_EQ(refusals, QStringList{QStringLiteral("Die Schnittstelle COM1 (%1) ist belegt: ein "
                                                   "anderes Programm benutzt sie.")
                                        .arg(map.devicePath(1))});
    // The refused attempt must not have disturbed the update: no message, and the whole image
    // stored.
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_TRUE(sim.waitForLine("COM1 image " + imagePath));
    EXPECT_EQ(readAll(imagePath), imageBytes());
}
