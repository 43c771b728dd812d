// Both DDC downloads over a pseudo-terminal with the real serial layer, against zeko-sim: what
// the board stored must be what the files hold.
#include "CommLink.h"
#include "DdcDownload.h"
#include "DeviceSerialPort.h"
#include "DviLvdsDownload.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using test::readAll;
using test::writeFile;

namespace {

// Sends files through both DDC downloads and compares the memory image the simulated board writes
// with one built from the same data. Each test creates its files and starts the simulator first,
// because the link needs the simulator's port map, then fills the panel fields the download reads.
// The image may be read only after the simulator has reported it.
QByteArray bytes(int size, int seed) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        // Half the seed is added so that the data does not start with zero: seed 37 gives 18, 55,
        // 92 and so on, cut to one byte.
        data[i] = static_cast<char>(i * seed + seed / 2);
    }
    return data;
}

struct DdcOverPty : testing::Test {
    QTemporaryDir dir;
    test::RecordingPanel panel;
    SystemClock clock;
};

} // namespace

TEST_F(DdcOverPty, EchoBoardKeepsTheFileByteForByte) {
    const QString file = dir.filePath("edid.bin");
    const QString stored = dir.filePath("stored.bin");
    const QByteArray data = bytes(700, 37);
    writeFile(file, data);
    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "1", "--ddc", "--image", stored});
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    panel.fields[Field::FileSystem_Filename] = file;
    aFileSystem_DDCDownload(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    // The progress range is the size of the file in bytes.
    EXPECT_EQ(panel.progressMax, 700);
    // zeko-sim stores the transfer once the line has gone quiet.
    EXPECT_TRUE(sim.waitForLine("COM1 image " + stored));
    EXPECT_EQ(readAll(stored), data);
}

TEST_F(DdcOverPty, DviLvdsBoardHoldsEveryBlockFile) {
    const QString stored = dir.filePath("memory.bin");
    QTemporaryDir folder;
    // The first two blocks and the last one are used, with the gap between them left open. Block
    // 0xFF starts at 255 * 128 = 32640 and ends exactly at 32768, the end of the 32 KB memory. Its
    // name in capitals shows that the case does not matter.
    const std::pair<int, const char*> blocks[] = {
        {0x00, "x00_edid.bin"}, {0x01, "x01_panel.bin"}, {0xFF, "XFF_LAST.BIN"}};
    for (const auto& [block, name] : blocks) {
        // Adding 3 keeps block 0 from getting seed 0, which would fill it with zeros.
        writeFile(folder.filePath(name), bytes(128, block + 3));
    }
    test::SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "2", "--dvi", "--image", stored});
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    panel.fields[Field::SerialComm_Port] = "2";
    panel.fields[Field::DDCFiles_Pathname] = folder.path() + "/";
    aDVILVDS_Download(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(panel.term, "Übertragene DDC Datensätze:  3");
    ASSERT_TRUE(sim.waitForLine("COM2 image " + stored));
    // Blocks without a file are expected to read 0xFF, so a block written to the wrong place shows
    // up as well.
    QByteArray expected(32 * 1024, '\xFF');
    for (const auto& [block, name] : blocks) {
        expected.replace(block * 128, 128, bytes(128, block + 3));
    }
    EXPECT_EQ(readAll(stored), expected);
}
