// The main window under Wine (tests/wine/WindowActor.cpp in the windows build) against
// zeko-sim's boards on the Wine prefix's COM ports: a click there reaches the board as on
// Linux, and what the board stores is the file.
#include "TestFiles.h"
#include "WineRig.h"

#include <QSettings>

namespace kestavon::test {
namespace {

const QString examples = QStringLiteral(KESTAVON_SOURCE_DIR "/examples");

class WindowUnderWine : public WineRig {
protected:
    QString ini = dir.filePath("Kestavon.ini");

    // The window's settings before it starts, as KEY=VALUE pairs ("SERIALCOMM/PORT").
    void settings(const std::map<QString, QString>& values) {
        QSettings store(ini, QSettings::IniFormat);
        store.setValue("SERIALCOMM/TIMEOUT", "2");
        for (const auto& [key, value] : values) {
            store.setValue(key, value);
        }
    }

    // Starts the window under Wine, clicks `clicks` in turn, and returns what it then
    // showed: its messages and, last, its terminal line.
    QStringList click(const QStringList& clicks) {
        QProcessEnvironment env;
        env.insert("KESTAVON_ACTOR_SETTINGS", windowsPath(ini));
        env.insert("KESTAVON_ACTOR_CLICKS", clicks.join(','));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const WineResult r = run("tests/wine/wine_window_actor.exe", {}, env);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        QStringList shown;
        for (const QString& line : r.out.split('\n')) {
            if (line.startsWith("message: ") || line.startsWith("term: ")) {
                shown << line;
            }
        }
        return shown;
    }
};

TEST_F(WindowUnderWine, KeysReachTheBoard) {
    auto board = boards({"--com", "2", "--device", "7"});
    settings({{"SERIALCOMM/PORT", "2"}, {"SERIALCOMM/ZEKONO", "7"}});
    EXPECT_EQ(click({"btn_KeyUp", "btn_KeyRight"}).join('\n'), "term: ");
    EXPECT_TRUE(board.waitForLine("COM2 PC>  AA 55 07 8B 20 00 00 B2 FF 00"));
    EXPECT_TRUE(board.waitForLine("COM2 PC>  AA 55 07 B7 20 00 00 DE FF 00"));
}

TEST_F(WindowUnderWine, FirmwareUpdateAt115200StoresTheFile) {
    const QString stored = dir.filePath("stored.bin");
    auto board =
        boards({"--quiet", "--com", "1", "--device", "3", "--update", "115200", "--image", stored});
    settings({{"SERIALCOMM/PORT", "1"},
              {"SERIALCOMM/ZEKONO", "3"},
              {"FIRMWARE/Baudrate0", "False"},
              {"FIRMWARE/Baudrate3", "True"},
              {"FIRMWARE/Filename", windowsPath(examples + "/demo-firmware.h86")}});
    const QStringList shown = click({"mnuFirmware_Update"});
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].endsWith(":00000001FF")) << shown[0].toStdString();
    EXPECT_TRUE(board.waitForLine("COM1 image " + stored));
    EXPECT_EQ(readAll(stored), readAll(examples + "/demo-firmware.bin"));
}

TEST_F(WindowUnderWine, FileSystemRecordsGoUpAndDownAgain) {
    const QString first = dir.filePath("first.ksf");
    const QString second = dir.filePath("second.ksf");
    auto board = boards(
        {"--quiet", "--com", "1", "--records", examples + "/demo-records.ksf", "--com", "2"});
    settings({{"SERIALCOMM/PORT", "1"}, {"FILESYSTEM/Filename", windowsPath(first)}});
    click({"mnuFileSystem_Upload"});
    EXPECT_FALSE(readAll(first).isEmpty());
    // The records go down to the empty board on COM2 and come up from it unchanged.
    settings({{"SERIALCOMM/PORT", "2"}});
    click({"mnuFileSystem_Download"});
    settings({{"FILESYSTEM/Filename", windowsPath(second)}});
    click({"mnuFileSystem_Upload"});
    EXPECT_EQ(readAll(second), readAll(first));
}

TEST_F(WindowUnderWine, DdcAndDviLvdsDownloadsStoreTheFiles) {
    const QString edid = dir.filePath("edid.bin");
    QByteArray data(300, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 13);
    }
    writeFile(edid, data);
    QDir(dir.path()).mkdir("blocks");
    writeFile(dir.filePath("blocks/x01_panel.bin"), data.left(128));
    const QString echoImage = dir.filePath("echo.bin");
    const QString dviImage = dir.filePath("dvi.bin");
    auto board = boards({"--quiet", "--com", "1", "--ddc", "--image", echoImage, "--com", "2",
                         "--dvi", "--image", dviImage});
    settings({{"SERIALCOMM/PORT", "1"}, {"FILESYSTEM/Filename", windowsPath(edid)}});
    click({"mnuFileSystem_DDCDownload"});
    EXPECT_TRUE(board.waitForLine("COM1 image " + echoImage));
    EXPECT_EQ(readAll(echoImage), data);
    settings({{"SERIALCOMM/PORT", "2"},
              {"DVILVDS/Pathname", windowsPath(dir.filePath("blocks")) + "\\"}});
    click({"mnuDVILVDS_Download"});
    EXPECT_TRUE(board.waitForLine("COM2 image " + dviImage));
    EXPECT_EQ(readAll(dviImage).mid(128, 128), data.left(128));
}

TEST_F(WindowUnderWine, BootstrapAt56000LoadsFourBoards) {
    QStringList arguments = {"--quiet"};
    for (int k = 1; k <= 4; ++k) {
        arguments << "--com" << QString::number(k) << "--bootstrap"
                  << "--image" << dir.filePath(QStringLiteral("board%1.bin").arg(k));
    }
    auto board = boards(arguments);
    settings({{"FIRMWARE/Filename", windowsPath(examples + "/demo-firmware.h86")}});
    const QStringList shown = click({"mnuBootstrapDownload_AM29LV150"});
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    const QByteArray expected = readAll(examples + "/demo-firmware.bin");
    for (int k = 1; k <= 4; ++k) {
        const QString image = dir.filePath(QStringLiteral("board%1.bin").arg(k));
        EXPECT_TRUE(board.waitForLine(QStringLiteral("COM%1 image %2").arg(k).arg(image)));
        EXPECT_EQ(readAll(image), expected) << "COM" << k;
    }
}

} // namespace
} // namespace kestavon::test
