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
#include <array>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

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

// A board's byte that comes on COM2 or COM4 while a line is still on its way, late in its
// time, is a left-over: that board drops out with its message, and the boards on COM1 and
// COM3 take their answers, which come once the line is over. The test plays the four boards
// on the masters of four pseudo-terminals; the line takes a second at 56000 baud, so a busy
// machine's late wake-ups stay well inside the margins (0.4 s before its end, 0.5 s after).
TEST(BootstrapOverPty, ALeftOverOnAnyLineLateInTheLinesTimeDropsThatBoard) {
    std::array<int, 4> masters{};
    std::map<int, QString> devices;
    for (int k = 1; k <= 4; ++k) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        masters[static_cast<size_t>(k - 1)] = master;
        devices[k] = QString::fromLocal8Bit(ptsname(master));
    }
    const PortMap map(devices);
    test::RecordingPanel panel;
    panel.fields[Field::SerialComm_Timeout] = "5";
    SystemClock clock;
    CommLink link(panel, clock, std::make_unique<DeviceSerialPort>(map));
    BootGroup group(link, [&] { return std::make_unique<DeviceSerialPort>(map); });
    for (int k = 1; k <= 4; ++k) {
        group.boot_OpenPort(group.port(k), static_cast<uint8_t>(k),
                            group.BootActive[static_cast<size_t>(k)]);
        ASSERT_EQ(group.BootActive[static_cast<size_t>(k)], -1) << "COM" << k;
    }
    group.boot_SetErrMsg({}, QStringLiteral("Send Main: No Ack"));

    constexpr int lineLength = 5600; // one second at 56000 baud
    std::thread boards([&] {
        for (const int master : masters) {
            char bytes[4096];
            for (int heard = 0; heard < lineLength;) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 10000) != 1) {
                    return;
                }
                const ssize_t n = ::read(master, bytes, sizeof bytes);
                if (n <= 0) {
                    return;
                }
                heard += static_cast<int>(n);
            }
        }
        const auto heard = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(heard + std::chrono::milliseconds(600));
        const uint8_t leftOver = 0xEE, answer = 0x11;
        for (const int k : {2, 4}) {
            if (::write(masters[static_cast<size_t>(k - 1)], &leftOver, 1) != 1) {
                return;
            }
        }
        std::this_thread::sleep_until(heard + std::chrono::milliseconds(1500));
        for (const int master : masters) {
            if (::write(master, &answer, 1) != 1) {
                return;
            }
        }
    });
    for (int i = 0; i < lineLength; ++i) {
        group.boot_Sendbyte(0x11, 1);
    }
    group.boot_Sendbyte(0x00, 2);
    boards.join();

    const QString leftOver = QStringLiteral(
        "Die Platine an COM %1 hat zu früh oder doppelt geantwortet; eine Antwort lässt sich "
        "keiner Zeile sicher zuordnen. Sie wird nicht weiter geladen.");
    EXPECT_EQ(panel.messages, (QStringList{leftOver.arg(2), leftOver.arg(4)}));
    EXPECT_EQ(group.BootActive, (std::array<int16_t, 5>{0, -1, 0, -1, 0}));
    EXPECT_EQ(group.BootRxByte[1], 0x11);
    EXPECT_EQ(group.BootRxByte[3], 0x11);
    group.boot_ClosePorts();
    for (const int master : masters) {
        ::close(master);
    }
}
