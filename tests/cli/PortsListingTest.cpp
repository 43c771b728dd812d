// The ports listing on a small fixture: a mapped device file with a stable link, a missing
// device, and the platform names behind the COM ports that are not mapped.
#include "PortsListing.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

using namespace kestavon;

#ifndef Q_OS_WIN
TEST(PortsListing, MappedDevicesWithTheirStableNames) {
    QTemporaryDir dir;
    // A pseudo-terminal stands in for the adapter's device.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    const QString leftFile = dir.filePath("ttyUSB0"); // written to with no adapter plugged in
    test::writeFile(leftFile, QByteArray());
    QDir(dir.path()).mkdir("by-id");
    const QString stable = dir.filePath("by-id/usb-Maker_Adapter_A1B2-if00-port0");
    ASSERT_TRUE(QFile::link(device, stable));
    ASSERT_TRUE(QFile::link(dir.filePath("ttyUSB8"), dir.filePath("by-id/usb-other-if00")));

    PortMap map;
    map.set(2, device);
    map.set(4, dir.filePath("ttyUSB8")); // not plugged in
    map.set(5, leftFile);
    const std::vector<PortEntry> entries = listPorts(map, dir.filePath("by-id"));
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0].device, "/dev/ttyS0");
    EXPECT_EQ(entries[1].com, 2);
    EXPECT_TRUE(entries[1].exists);
    EXPECT_EQ(entries[1].stableName, stable);
    EXPECT_TRUE(entries[1].usbVendor.isEmpty()); // a pseudo-terminal is no USB adapter
    EXPECT_FALSE(entries[3].exists);
    EXPECT_TRUE(entries[3].stableName.isEmpty()); // a dangling link names nothing
    EXPECT_FALSE(entries[3].mayOpen);

    const QStringList lines = portsTable(entries).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[2].split(' ', Qt::SkipEmptyParts).mid(0, 5),
              QStringList({"COM2", device, "ja", "ja", stable}));
    EXPECT_EQ(lines[4].split(' ', Qt::SkipEmptyParts).mid(0, 5),
              QStringList({"COM4", dir.filePath("ttyUSB8"), "nein", "-", "-"}));
    EXPECT_EQ(lines[5].split(' ', Qt::SkipEmptyParts).mid(0, 5),
              QStringList({"COM5", leftFile, "kein", "Gerät", "-"}))
        << "a plain file where the device should be";
    ::close(master);
}
#endif

TEST(PortsListing, TheAccessColumnTellsWhetherThisUserMayOpenThePort) {
    PortEntry denied;
    denied.com = 1;
    denied.device = QStringLiteral("/dev/ttyS0");
    denied.exists = true;
    PortEntry allowed = denied;
    allowed.com = 2;
    allowed.mayOpen = true;
    PortEntry unknown = denied; // Windows tells only when the port is opened
    unknown.com = 3;
    unknown.mayOpenKnown = false;
    const QStringList lines =
        portsTable({denied, allowed, unknown}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].split(' ', Qt::SkipEmptyParts).mid(2, 2), QStringList({"ja", "nein"}));
    EXPECT_EQ(lines[2].split(' ', Qt::SkipEmptyParts).mid(2, 2), QStringList({"ja", "ja"}));
    EXPECT_EQ(lines[3].split(' ', Qt::SkipEmptyParts).mid(2, 2), QStringList({"ja", "-"}));
}
