// The port map as the program reads it when a port opens: from the settings file, taking up
// what another program (zeko-sim, an editor) wrote there meanwhile.
#include "PortMap.h"

#include "Fifo.h"
#include "TestFiles.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

using namespace kestavon;

TEST(PortMap, TheReaderFollowsTheSettingsFileWhileTheProgramRuns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    QSettings store(path, QSettings::IniFormat);
    const auto read = PortMap::reader(store);
    const QString unmapped = PortMap().devicePath(1);

    EXPECT_EQ(read().devicePath(1), unmapped) << "no file yet";

    {
        QSettings other(path, QSettings::IniFormat); // zeko-sim's --settings
        other.setValue("PORTS/COM1", "/dev/ttyUSB0");
    }
    EXPECT_EQ(read().devicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(read().devicePath(1), "/dev/ttyUSB0") << "an unchanged file reads the same";

    // An editor that writes the file in place keeps its identity.
    test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyACM12\nCOM2=/dev/pts/7\n");
    EXPECT_EQ(read().devicePath(1), "/dev/ttyACM12");
    EXPECT_EQ(read().devicePath(2), "/dev/pts/7");

    test::writeFile(path, "[PORTS]\nCOM2=/dev/pts/7\n");
    EXPECT_EQ(read().devicePath(1), unmapped) << "an entry taken out";
    test::writeFile(path, "[PORTS]\nCOM1=\nCOM2=/dev/pts/7\n");
    EXPECT_EQ(read().devicePath(1), unmapped) << "an entry without a device";
    test::writeFile(path, "[PORTS]\nCOM1=/dev/serial/by-id/usb-ZEKO,1-if00\n");
    EXPECT_EQ(read().devicePath(1), "/dev/serial/by-id/usb-ZEKO,1-if00") << "an unquoted comma";

#ifdef Q_OS_LINUX
    {
        // Its read would wait for a writer for ever: the map read last holds.
        ASSERT_TRUE(QFile::remove(path));
        const test::Fifo fifo(path);
        EXPECT_EQ(read().devicePath(1), "/dev/serial/by-id/usb-ZEKO,1-if00") << "a FIFO";
        EXPECT_TRUE(fifo.standsAsItWas());
        ASSERT_TRUE(QFile::remove(path));
    }
    test::writeFile(path, "[PORTS]\nCOM2=/dev/pts/8\n");
    EXPECT_EQ(read().devicePath(2), "/dev/pts/8") << "a file again";
#endif

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(read().devicePath(2), PortMap().devicePath(2)) << "the file removed";
}

namespace {
QStringList warnings;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    warnings.append(text);
}
} // namespace

TEST(PortMap, LinesThatNameNoComPortAreLeftUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    test::writeFile(path, "[PORTS]\n=/dev/ttyUSB1\nLPT1=/dev/lp0\nCOM0=/dev/ttyS9\n"
                          "COMx=/dev/ttyUSB2\ncom3=/dev/ttyUSB3\n");
    QSettings store(path, QSettings::IniFormat);
    warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepWarning);
    const PortMap map = PortMap::load(store);
    qInstallMessageHandler(before);
    EXPECT_EQ(map.entries(), (std::map<int, QString>{{3, "/dev/ttyUSB3"}}));
    EXPECT_TRUE(warnings.isEmpty())
        << "no Qt message on the terminal for the empty key: " << warnings.join('\n').toStdString();
}

TEST(PortMap, AnUnmappedComPortIsTheSystemsOwnNameForIt) {
    const PortMap map({{2, "/dev/ttyUSB0"}});
    const struct {
        int com;
        const char* device;
    } rows[] = {
#ifdef Q_OS_WIN
        {1, "COM1"},
        {4, "COM4"},
#else
        {1, "/dev/ttyS0"}, // COM n is ttyS(n-1)
        {4, "/dev/ttyS3"},
#endif
        {2, "/dev/ttyUSB0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(map.devicePath(row.com), row.device) << "COM" << row.com;
    }
}

TEST(PortMap, AWatchersCountSparesTheLookAtTheFileOnlyWhileItStandsStill) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyUSB0\n");
    QSettings store(path, QSettings::IniFormat);
    std::optional<std::uint64_t> count = 0;
    const auto read = PortMap::reader(store, [&count] { return count; });
    EXPECT_EQ(read().devicePath(1), "/dev/ttyUSB0");

    // Unseen by the count (a change the event loop has not yet taken up): the map read last.
    // (Each write changes the file's length: the store itself reads a file again only when its
    // length or its time in milliseconds changed.)
    test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyACM12\n");
#ifdef Q_OS_LINUX
    EXPECT_EQ(read().devicePath(1), "/dev/ttyUSB0");
#else
    // Elsewhere the store is read on every open, so the change is seen at once.
    EXPECT_EQ(read().devicePath(1), "/dev/ttyACM12");
#endif
    count = 1;
    EXPECT_EQ(read().devicePath(1), "/dev/ttyACM12") << "the count moved";

    // A count that moves for something else (another file in the folder) changes nothing.
    count = 2;
    EXPECT_EQ(read().devicePath(1), "/dev/ttyACM12");

    // A watcher that can no longer watch: the file is looked at on every open again.
    count = std::nullopt;
    test::writeFile(path, "[PORTS]\nCOM1=/dev/pts/3\n");
    EXPECT_EQ(read().devicePath(1), "/dev/pts/3");
    test::writeFile(path, "[PORTS]\nCOM1=/dev/pts/45\n");
    EXPECT_EQ(read().devicePath(1), "/dev/pts/45");
}
