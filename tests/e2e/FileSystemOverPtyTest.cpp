// The board's file system over a pseudo-terminal with the real serial layer, against
// zeko-sim: an upload gives the records the board was started with, and a download after an
// erase gives the board the records back, as zeko-sim writes them out.
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "FileSystem.h"
#include "RecordingPanel.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;
using test::readAll;

TEST(FileSystemOverPty, UploadEraseAndDownloadRoundTrip) {
    QTemporaryDir dir;
    const QString example = QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf");
    const QString uploaded = dir.filePath("upload.ksf");
    const QString boardOut = dir.filePath("board.ksf");
    test::SimProcess sim(
        ZEKO_SIM_PATH, {"--quiet", "--com", "1", "--records", example, "--records-out", boardOut});
    test::RecordingPanel panel;
    SystemClock clock;
    CommLink link(panel, clock,
                  std::make_unique<DeviceSerialPort>(PortMap(std::map<int, QString>(sim.ports()))));
    panel.fields[Field::FileSystem_Filename] = uploaded;

    aFileSystem_Upload(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(readAll(uploaded), readAll(example));

    aFileSystem_Erase(link);
    EXPECT_EQ(panel.term, "File System Einträge gelöscht:  15");
    // zeko-sim writes the records out once the line has gone quiet.
    EXPECT_TRUE(sim.waitForLine("COM1 records " + boardOut + " 0"));
    EXPECT_EQ(readAll(boardOut), QByteArray());

    aFileSystem_Download(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    // Every command has been answered: the board holds its final records.
    const QString saved = dir.filePath("saved.ksf");
    sim.process().write(("COM1 records save " + saved + "\n").toLocal8Bit());
    EXPECT_TRUE(sim.waitForLine("COM1 records " + saved + " 15"));
    EXPECT_EQ(readAll(saved), readAll(example));
}
