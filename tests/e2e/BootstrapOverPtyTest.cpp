// A bootstrap of four zeko-sim boards over pseudo-terminals with the real serial layer at
// 56000 baud (a custom rate): each board's stored image must be the file's.
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "IntelHex.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using test::readAll;

TEST(BootstrapOverPty, FourBoardsStoreTheFile) {
    // The demo's example firmware, as the README has the demo load it.
    QTemporaryDir dir;
    const QString hexPath = QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-firmware.h86");
    const QByteArray expected =
        readAll(QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-firmware.bin"));
    ASSERT_FALSE(expected.isEmpty());
    QStringList arguments = {"--quiet"};
    for (int k = 1; k <= 4; ++k) {
        arguments << "--com" << QString::number(k) << "--bootstrap"
                  << "--image" << dir.filePath(QStringLiteral("board%1.bin").arg(k));
    }
    test::SimProcess sim(ZEKO_SIM_PATH, arguments);
    const PortMap map(std::map<int, QString>(sim.ports()));

    test::RecordingPanel panel;
    panel.fields[Field::Firmware_Update_FileName] = hexPath;
    panel.fields[Field::SerialComm_Port] = "9"; // the bootstrap does not use it
    SystemClock clock;
    CommLink link(panel, clock, std::make_unique<DeviceSerialPort>(map));
    BootGroup group(link, [&] { return std::make_unique<DeviceSerialPort>(map); });
    aBootstrab_Download(group, boot_LoadSecondary());

    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    for (int k = 1; k <= 4; ++k) {
        const QString imagePath = dir.filePath(QStringLiteral("board%1.bin").arg(k));
        EXPECT_EQ(panel.bootText[static_cast<size_t>(k - 1)], QStringLiteral("COM %1 OK ").arg(k));
        EXPECT_TRUE(sim.waitForLine(QStringLiteral("COM%1 image %2").arg(k).arg(imagePath)));
        EXPECT_EQ(readAll(imagePath), expected) << "COM" << k;
        EXPECT_FALSE(group.port(k).isOpen());
    }
}
