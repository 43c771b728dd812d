// The USB adapter behind a port, read from a sysfs of the test's own: an FTDI adapter as the
// kernel shows it (the tty, the USB serial port, the interface, the USB device), and the
// readers of the files' contents.
#include "UsbAdapter.h"

#include "PortsListing.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

using namespace kestavon;

namespace {

#ifdef Q_OS_LINUX
using test::writeFile;

// A sysfs with one FTDI adapter whose tty has the device number of `device`.
struct FakeSysfs {
    // The members are initialised in the order they stand here, each path built from the one
    // before it, so moving one above its source would read a string not yet made. The folder goes
    // with the object, and every path with it.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("sys"));
    QString usbDevice = root + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    QString interface = usbDevice + QStringLiteral("/1-2:1.0");

    // The entry under dev/char is named after the number of the device passed in, while the tty's
    // own uevent keeps 188:0. With /dev/null the entry is 1:3, so a device of any number can lead
    // to this one adapter.
    explicit FakeSysfs(const QString& device) {
        const QString port = interface + QStringLiteral("/ttyUSB0");
        const QString tty = port + QStringLiteral("/tty/ttyUSB0");
        QDir().mkpath(tty);
        QDir().mkpath(root + QStringLiteral("/dev/char"));
        writeFile(usbDevice + "/uevent", "MAJOR=189\nMINOR=1\nDEVNAME=bus/usb/001/002\n"
                                         "DEVTYPE=usb_device\nDRIVER=usb\n"
                                         "PRODUCT=403/6001/600\nBUSNUM=001\nDEVNUM=002\n");
        writeFile(usbDevice + "/idVendor", "0403\n");
        writeFile(usbDevice + "/idProduct", "6001\n");
        writeFile(usbDevice + "/manufacturer", "FTDI\n");
        writeFile(usbDevice + "/product", "FT232R USB UART\n");
        writeFile(usbDevice + "/serial", "A1B2C3D4\n");
        writeFile(interface + "/uevent", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\n"
                                         "PRODUCT=403/6001/600\nINTERFACE=255/255/255\n");
        writeFile(port + "/uevent", "DRIVER=ftdi_sio\n");
        writeFile(tty + "/uevent", "MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n");
        // Resolved from the tty's folder: three steps up is the interface, and ttyUSB0 below it is
        // the port.
        QFile::link(QStringLiteral("../../../ttyUSB0"), tty + QStringLiteral("/device"));
        struct stat info {};
        // ASSERT_* returns from its function and cannot be used in a constructor. After a failed
        // stat the zeroed info would name the entry 0:0.
        EXPECT_EQ(::stat(QFile::encodeName(device).constData(), &info), 0);
        QFile::link(QStringLiteral("../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/"
                                   "ttyUSB0/tty/ttyUSB0"),
                    root + QStringLiteral("/dev/char/%1:%2")
                               .arg(major(info.st_rdev))
                               .arg(minor(info.st_rdev)));
    }
};

TEST(UsbAdapter, TheUsbDeviceAboveTheTtyGivesIdsAndTexts) {
    // Any character device will do, as only its number is looked up; /dev/null needs no hardware
    // and no rights.
    FakeSysfs sys(QStringLiteral("/dev/null"));
    // A link to the device (as under /dev/serial/by-id) leads to the same adapter.
    const QString link = sys.dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3D4"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    for (const QString& device : {QStringLiteral("/dev/null"), link}) {
        const std::optional<UsbAdapter> adapter = usbAdapterOf(device, sys.root);
        // Must stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(adapter) << device.toStdString();
        EXPECT_EQ(adapter->vendorId, 0x0403);
        EXPECT_EQ(adapter->productId, 0x6001);
        EXPECT_EQ(adapter->manufacturer, "FTDI");
        EXPECT_EQ(adapter->product, "FT232R USB UART");
        EXPECT_EQ(adapter->serial, "A1B2C3D4");
    }

    // An adapter that gives no texts and a broken id.
    QFile::remove(sys.usbDevice + "/manufacturer");
    QFile::remove(sys.usbDevice + "/serial");
    // The x is no hex digit, so this id is missing on its own: the adapter and its vendor id
    // remain, and the removed text files read as empty.
    writeFile(sys.usbDevice + "/idProduct", "60x1\n");
    const std::optional<UsbAdapter> bare = usbAdapterOf(QStringLiteral("/dev/null"), sys.root);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->vendorId, 0x0403);
    EXPECT_FALSE(bare->productId);
    EXPECT_EQ(bare->manufacturer, "");
    EXPECT_EQ(bare->serial, "");
}

TEST(UsbAdapter, NoAdapterWithoutAUsbDeviceAboveACharacterDevice) {
    FakeSysfs sys(QStringLiteral("/dev/null"));
    const QString plain = sys.dir.filePath(QStringLiteral("ttyUSB0")); // a file left behind
    writeFile(plain, "");
    // The name is that of a tty, but a regular file has no device number to look up.
    EXPECT_FALSE(usbAdapterOf(plain, sys.root));
    EXPECT_FALSE(usbAdapterOf(sys.dir.filePath(QStringLiteral("missing")), sys.root));
    EXPECT_FALSE(usbAdapterOf(QStringLiteral("/dev/zero"), sys.root)) << "no tty of that number";

    // A serial card's port: nothing above it says usb_device, up to the top of the devices.
    writeFile(sys.usbDevice + "/uevent", "DEVTYPE=usb_devices\nDRIVER=usb\n");
    // The value has to match whole: "usb_devices" only begins with the right word. The id files
    // are still in place, so they alone do not make an adapter.
    EXPECT_FALSE(usbAdapterOf(QStringLiteral("/dev/null"), sys.root));
    // The devices folder itself is not a device, even when its uevent claims to be one.
    writeFile(sys.root + "/devices/uevent", "DEVTYPE=usb_device\n");
    EXPECT_FALSE(usbAdapterOf(QStringLiteral("/dev/null"), sys.root));
}

TEST(UsbAdapter, TheListingShowsTheAdapterOfAMappedPort) {
    // A pseudoterminal gives the port a real terminal device. The master stays open until the
    // listing is done, because closing it takes the device away; O_NOCTTY keeps it from becoming
    // the test's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    FakeSysfs sys(device);
    // The line feed and the escape character each have to come out as a blank; the harmless rest
    // of the sequence, "[2J", stays as text.
    writeFile(sys.usbDevice + "/product", "FT232R\nUSB\x1b[2J UART\n"); // a hostile adapter
    PortMap map;
    map.set(2, device);
    const std::vector<PortEntry> entries = listPorts(map, sys.dir.filePath("by-id"), sys.root);
    // Port 2 stands at index 1, as the entries begin with port 1.
    EXPECT_EQ(entries[1].usbVendor, "0403 FTDI");
    EXPECT_EQ(entries[1].usbProduct, "6001 FT232R USB [2J UART");
    EXPECT_EQ(entries[1].usbSerial, "A1B2C3D4");
    // A line feed let through from the product text would make this 11.
    EXPECT_EQ(portsTable(entries).count(u'\n'), 10) << "each port on its line";
    ::close(master);
}
#endif

TEST(UsbAdapter, IdFilesAreOneToFourHexDigits) {
    const struct {
        const char* content;
        std::optional<quint16> id;
    } cases[] = {
        {"0403\n", 0x0403},        {"ffff\n", 0xffff},
        {" 1A \n", 0x1a},          {"0", 0},
        {"", std::nullopt},        {"\n", std::nullopt},
        {"10000\n", std::nullopt}, {"0x12", std::nullopt},
        {"-1", std::nullopt},      {"04 03", std::nullopt},
    };
    // Blanks around the digits are dropped, blanks between them are not. "10000" is one digit too
    // long for 16 bits, and a 0x prefix or a sign is refused. "0" is a valid id, distinct from
    // none.
    for (const auto& c : cases) {
        EXPECT_EQ(parseSysfsId(c.content), c.id) << c.content;
    }
}

TEST(UsbAdapter, TextsStayOnTheirLine) {
    const struct {
        // A byte array rather than a C string, because one case holds a NUL and needs its explicit
        // length of 3.
        QByteArray content;
        QString text;
    } cases[] = {
        {"FT232R USB UART\n", "FT232R USB UART"},
        {"  Prolific  Technology Inc. \n", "Prolific Technology Inc."},
        {"a\tb\r\n\nc", "a b c"},
        {"Evil\x1b]0;title\x07\n", "Evil ]0;title"},
        {QByteArray("x\0y", 3), "x y"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         QString::fromUtf8("Größe")},
        {"\xff\n", QString(QChar::ReplacementCharacter)},
        {"\n", ""},
    };
    // Runs of blanks and control characters shrink to one blank and vanish at both ends, so
    // "a\tb\r\n\nc" gives "a b c". A byte that is no UTF-8 becomes U+FFFD.
    for (const auto& c : cases) {
        EXPECT_EQ(parseSysfsText(c.content), c.text) << c.content.toStdString();
    }
}

TEST(UsbAdapter, TheLastLineOfAKeyInAUeventCounts) {
    // DEVTYPEX begins with the key and TYPE is its ending, so only a key matched from the start of
    // the line up to "=" finds the right value. The last line has no line feed.
    const QByteArray uevent = "DEVTYPEX=no\nDEVTYPE=usb_interface\nDEVTYPE=usb_device\nTYPE=";
    EXPECT_EQ(ueventValue(uevent, "DEVTYPE"), "usb_device");
    // A key with nothing after "=" gives an empty value, a key that is absent gives none.
    EXPECT_EQ(ueventValue(uevent, "TYPE"), "");
    EXPECT_FALSE(ueventValue(uevent, "DRIVER"));
    // Without "=" the line holds no value, even though it equals the key.
    EXPECT_FALSE(ueventValue("DEVTYPE", "DEVTYPE"));
}

} // namespace
