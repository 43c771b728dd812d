// The window learns of a changed settings file from its event loop, whichever way the file
// is saved, and the port takes up a COM port mapped meanwhile from the next open on.
#include "SettingsFileWatch.h"

#include "Fifo.h"
#include "PortMap.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace kestavon;

namespace {

// Writes a new file and renames it over the old one, as many editors save.
void replace(const QString& path, const QByteArray& content) {
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
    ASSERT_TRUE(f.commit());
}

// Runs the event loop until the watch has counted a change, for at most five seconds.
bool countsAChange(const SettingsFileWatch& watch, std::optional<std::uint64_t> before) {
    const QDeadlineTimer deadline(5000);
    while (watch.changes() == before && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return watch.changes() != before;
}

} // namespace

TEST(SettingsFileWatch, ThePortFollowsTheFileHoweverItIsSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    QSettings store(path, QSettings::IniFormat);
    const SettingsFileWatch watch(path);
    const auto read = PortMap::reader(store, watch.count());
    const QString unmapped = PortMap().devicePath(1);
    ASSERT_EQ(watch.changes(), 0u) << "a folder without the file yet is watched";
    EXPECT_EQ(read().devicePath(1), unmapped);

#ifndef _WIN32
    std::optional<test::Fifo> fifo;
#endif
    const struct {
        const char* how;
        std::function<void()> save;
        QString com1;
    } steps[] = {
        {"made by another program's settings (zeko-sim --settings)",
         [&] { QSettings(path, QSettings::IniFormat).setValue("PORTS/COM1", "/dev/pts/9"); },
         "/dev/pts/9"},
        {"written in place", [&] { test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyUSB0\n"); },
         "/dev/ttyUSB0"},
        {"replaced by a new file", [&] { replace(path, "[PORTS]\nCOM1=/dev/ttyUSB12\n"); },
         "/dev/ttyUSB12"},
        {"the new file written in place",
         [&] { test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyUSB123\n"); }, "/dev/ttyUSB123"},
#ifndef _WIN32
        // Its read would wait for a writer for ever: the map read last holds.
        {"replaced by a FIFO",
         [&] {
             ASSERT_TRUE(QFile::remove(path));
             fifo.emplace(path);
         },
         "/dev/ttyUSB123"},
#endif
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, unmapped},
        {"written again", [&] { test::writeFile(path, "[PORTS]\nCOM1=/dev/ttyACM0\n"); },
         "/dev/ttyACM0"},
    };
    // Each step changes the file's length: the settings store itself reads a file again only
    // when its length or its time in milliseconds changed.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        const std::optional<std::uint64_t> before = watch.changes();
        step.save();
        ASSERT_TRUE(countsAChange(watch, before));
        ASSERT_TRUE(watch.changes().has_value()) << "still watching";
        EXPECT_EQ(read().devicePath(1), step.com1);
    }
}

TEST(SettingsFileWatch, AFolderThatIsNotThereLeavesTheLookToThePort) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon/Kestavon.conf");
    const SettingsFileWatch watch(path);
    EXPECT_EQ(watch.changes(), std::nullopt);

    // The port then looks at the file itself and still takes up a mapping.
    QSettings store(path, QSettings::IniFormat);
    const auto read = PortMap::reader(store, watch.count());
    EXPECT_EQ(read().devicePath(1), PortMap().devicePath(1));
    QSettings(path, QSettings::IniFormat).setValue("PORTS/COM1", "/dev/ttyUSB0");
    EXPECT_EQ(read().devicePath(1), "/dev/ttyUSB0");
}
