// The main window under Wine (tests/wine/WindowActor.cpp in the windows build) against
// zeko-sim's boards on the Wine prefix's COM ports: a click there reaches the board as on
// Linux, and what the board stores is the file.
#include "TestFiles.h"
#include "WineRig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <csignal>
#include <cstdio>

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
    // showed: its messages and, last, its terminal line (before them, with `extra`'s
    // KESTAVON_ACTOR_CAPTIONS, its font and each cut caption). Wine passes no QT_ variable to
    // a Windows program: the platform is an argument ("-platform windows"), else offscreen.
    QStringList click(const QStringList& clicks, QProcessEnvironment env = {},
                      const QStringList& arguments = {}) {
        env.insert("KESTAVON_ACTOR_SETTINGS", windowsPath(ini));
        env.insert("KESTAVON_ACTOR_CLICKS", clicks.join(','));
        const WineResult r = run("tests/wine/wine_window_actor.exe", arguments, env);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        QStringList shown;
        for (const QString& line : r.out.split('\n')) {
            if (line.startsWith("message: ") || line.startsWith("term: ") ||
                line.startsWith("cut: ") || line.startsWith("captions: ") ||
                line.startsWith("font: ")) {
                shown << line;
            }
        }
        return shown;
    }
};

// On Windows' own platform, on a display of its own, in the face the window chooses there and
// in Wine's Tahoma (fonts-wine), Windows' dialog face: every caption fits its control, and none
// covers the control beside it.
TEST_F(WindowUnderWine, EveryCaptionFitsInWindowsFonts) {
    int display = 100 + static_cast<int>(QCoreApplication::applicationPid() % 500);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))) {
        ++display;
    }
    QProcess xvfb;
    xvfb.start("Xvfb", {QStringLiteral(":%1").arg(display), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    const QDeadlineTimer patience(10000);
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) &&
           !patience.hasExpired()) {
        QThread::msleep(50);
    }
    stopWine(); // a Wine desktop started without the display would keep the window from it
    settings({});
    struct Face {
        const char* family; // as the window reports it; nullptr: whichever it chose
        const char* file;   // loaded by the window, or nullptr
    };
    const Face faces[] = {{nullptr, nullptr}, {"Tahoma", "/usr/share/wine/fonts/tahoma.ttf"}};
    for (const Face& face : faces) {
        QProcessEnvironment env;
        env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
        env.insert("KESTAVON_ACTOR_CAPTIONS", "1");
        if (face.file != nullptr) {
            if (!QFile::exists(face.file)) {
                std::printf("%s is not installed (fonts-wine): left out\n", face.file);
                continue;
            }
            env.insert("KESTAVON_ACTOR_FONT_FILE", windowsPath(face.file));
        }
        const QStringList shown = click({}, env, {"-platform", "windows"});
        const QString all = shown.join('\n');
        const QStringList font = shown.filter(QRegularExpression("^font: \\S"));
        ASSERT_EQ(font.size(), 1) << "no face of its own: " << all.toStdString();
        SCOPED_TRACE(font.front().toStdString());
        if (face.family != nullptr) {
            EXPECT_TRUE(font.front().startsWith(QStringLiteral("font: %1 ").arg(face.family)));
        }
        EXPECT_TRUE(shown.contains("captions: 11")) << all.toStdString();
        EXPECT_TRUE(shown.filter("cut: ").isEmpty()) << all.toStdString();
    }
    stopWine();
    xvfb.terminate();
    xvfb.waitForFinished();
}

TEST_F(WindowUnderWine, ShowFileStartsNotepadWithTheWholePath) {
    const QString firmware = dir.filePath("fw file.h86"); // a blank: one argument all the same
    writeFile(firmware, ":00000001FF\n");
    settings({{"FIRMWARE/Filename", windowsPath(firmware)}});
    EXPECT_EQ(click({"mnuFirmware_ShowFile"}).join('\n').toStdString(), "term: ");
    // Wine shows a Windows program's command line as its process's arguments.
    QString notepad;
    const QDeadlineTimer patience(10000);
    while (notepad.isEmpty() && !patience.hasExpired()) {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QByteArray line = readAll("/proc/" + pid + "/cmdline");
            line.replace('\0', ' ');
            if (line.contains("notepad.exe")) {
                notepad = QString::fromUtf8(line).trimmed();
                ::kill(pid.toInt(), SIGTERM);
            }
        }
        QThread::msleep(100);
    }
    EXPECT_EQ(notepad, "C:\\windows\\notepad.exe " + windowsPath(firmware));
}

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
    const QByteArray data = kestavon::test::writeDdcFiles(dir);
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
    auto board = bootBoards();
    settings({{"FIRMWARE/Filename", windowsPath(examples + "/demo-firmware.h86")}});
    const QStringList shown = click({"mnuBootstrapDownload_AM29LV150"});
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    expectBootImages(board, readAll(examples + "/demo-firmware.bin"));
}

} // namespace
} // namespace kestavon::test
