// kestavon-cli.exe under Wine against zeko-sim's boards on the Wine prefix's COM ports: the
// same operations as on Linux, with the same results on the boards.
#include "TestFiles.h"
#include "WineRig.h"

#include <QRegularExpression>
#include <QStringList>

namespace kestavon::test {
namespace {

// Each test starts simulated boards, runs the command-line program to its end through cli(), then
// checks exit status, output and what the boards report or store. The boards come first because
// cli() returns only once the program has ended or the wait for it has run out. Paths go through
// windowsPath() when the Windows program gets them and stay Linux paths for the simulator.
const QString examples = QStringLiteral(KESTAVON_SOURCE_DIR "/examples");

class CliUnderWine : public WineRig {
protected:
    // The base class is constructed first, so dir already exists when this initializer uses it.
    QString ini = dir.filePath("kestavon.ini");

    void SetUp() override { writeFile(ini, "[SERIALCOMM]\nTIMEOUT=2\n"); }

    // Adds this test's own settings file to every call; /tmp/x/kestavon.ini, for example, is
    // passed as Z:\tmp\x\kestavon.ini.
    WineResult cli(const QStringList& arguments) {
        return run(QStringLiteral("cli/kestavon-cli.exe"),
                   arguments + QStringList{"--settings", windowsPath(ini)});
    }
};

TEST_F(CliUnderWine, KeysAndQueryReachTheBoard) {
    auto board = boards({"--com", "1", "--device", "3"});
    const WineResult up = cli({"keys", "up", "--device", "3"});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    // The third byte is the device number, and AE is the sum of the five bytes before it: 03 + 8B
    // + 20 + 00 + 00.
    EXPECT_TRUE(board.waitForLine("COM1 PC>  AA 55 03 8B 20 00 00 AE FF 00"));
    const WineResult query = cli({"query"});
    EXPECT_EQ(query.status, 0) << query.err.toStdString();
    // run() has removed the CR, so a bare line feed matches.
    EXPECT_EQ(query.out, "3\n");
    // Another device number: the board keeps quiet, and the program says so in time.
    const WineResult silent = cli({"--device", "4", "--timeout", "1", "keys", "ok"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(silent.err.contains("Fehler: Die Platine mit ZEKO Nr 4 an COM1 (COM1) hat nicht "
                                    "geantwortet"))
        << silent.err.toStdString();
}

TEST_F(CliUnderWine, UpdateAt115200StoresTheFile) {
    const QString stored = dir.filePath("stored.bin");
    auto board =
        boards({"--quiet", "--com", "2", "--device", "5", "--update", "115200", "--image", stored});
    const WineResult r = cli({"--port", "2", "--device", "5", "--baud", "115200", "update",
                              windowsPath(examples + "/demo-firmware.h86")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Fortschritt: 100 %")) << r.err.toStdString();
    // Wait for the board's report before reading its image, since the program's exit alone doesn't
    // show that the simulator has written it.
    EXPECT_TRUE(board.waitForLine("COM2 image " + stored));
    EXPECT_EQ(readAll(stored), readAll(examples + "/demo-firmware.bin"));
}

TEST_F(CliUnderWine, FileSystemRecordsGoUpAndComeBack) {
    const QString first = dir.filePath("first.ksf");
    const QString second = dir.filePath("second.ksf");
    auto board = boards({"--quiet", "--com", "1", "--records", examples + "/demo-records.ksf"});
    const WineResult up = cli({"fs-upload", windowsPath(first)});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    // Two empty files would pass the final comparison, so the first upload must have brought
    // something.
    EXPECT_FALSE(readAll(first).isEmpty());
    // Without the erase, the second upload could return the original records even if the download
    // had stored nothing.
    const WineResult erase = cli({"fs-erase"});
    EXPECT_EQ(erase.status, 0) << erase.err.toStdString();
    const WineResult down = cli({"fs-download", windowsPath(first)});
    EXPECT_EQ(down.status, 0) << down.err.toStdString();
    const WineResult again = cli({"fs-upload", windowsPath(second)});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(readAll(second), readAll(first));
}

TEST_F(CliUnderWine, BothDdcDownloadsStoreTheFiles) {
    const QString edid = dir.filePath("edid.bin");
    // Must precede both downloads: nothing else here creates edid.bin or blocks.
    const QByteArray data = kestavon::test::writeDdcFiles(dir);
    const QString echoImage = dir.filePath("echo.bin");
    const QString dviImage = dir.filePath("dvi.bin");
    auto board = boards({"--quiet", "--com", "1", "--ddc", "--image", echoImage, "--com", "2",
                         "--dvi", "--image", dviImage});
    const WineResult ddc = cli({"--port", "1", "ddc", windowsPath(edid)});
    EXPECT_EQ(ddc.status, 0) << ddc.err.toStdString();
    EXPECT_TRUE(board.waitForLine("COM1 image " + echoImage));
    EXPECT_EQ(readAll(echoImage), data);
    const WineResult dvi = cli({"--port", "2", "dvi", windowsPath(dir.filePath("blocks"))});
    EXPECT_EQ(dvi.status, 0) << dvi.err.toStdString();
    EXPECT_EQ(dvi.out.toStdString(), "Übertragene DDC Datensätze:  1\n");
    EXPECT_TRUE(board.waitForLine("COM2 image " + dviImage));
    // Compares bytes 128 to 255 of the image with the first 128 bytes of the data.
    EXPECT_EQ(readAll(dviImage).mid(128, 128), data.left(128));
}

TEST_F(CliUnderWine, BootstrapAt56000LoadsFourBoards) {
    auto board = bootBoards();
    const WineResult r = cli({"bootstrap", windowsPath(examples + "/demo-firmware.h86")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
    for (int k = 1; k <= 4; ++k) {
        // The dot matches no line break, so OK must stand on the same line as its port.
        EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("COM%1 .*OK").arg(k))))
            << r.out.toStdString();
    }
    expectBootImages(board, readAll(examples + "/demo-firmware.bin"));
}

} // namespace
} // namespace kestavon::test
