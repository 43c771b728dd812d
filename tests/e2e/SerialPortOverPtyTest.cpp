// The real serial port on a pseudo-terminal whose other end the test holds: what a wait
// reports for bytes that arrived while the window pumped its events.
#include "DeviceSerialPort.h"
#include "FileName.h"
#include "KestavonError.h"
#ifndef KESTAVON_QSERIALPORT
#include "PortLock.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace kestavon;

namespace {

// The board's end of the line: the pseudo-terminal's master. `watch` is a second handle on
// the port's device, opened before the program's port: it shows when the board's bytes have
// reached the device.
struct BoardEnd : testing::Test {
    int master = -1;
    int watch = -1;
    QString devicePath;

    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        devicePath = QString::fromLocal8Bit(ptsname(master));
        watch = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watch, 0);
    }
    void TearDown() override {
        ::close(watch);
        ::close(master);
    }

    void boardSends(const char* bytes, size_t n) {
        ASSERT_EQ(::write(master, bytes, n), static_cast<ssize_t>(n));
    }
    // The window pumps its event loop before every wait, once the board's bytes have reached
    // the device. Whatever reads the device meanwhile (QSerialPort's read notifier on
    // Windows; nothing on Linux), the bytes are the program's to take.
    void windowPumpsItsEvents() {
        pollfd p{watch, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the board's bytes never reached the device";
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
        }
    }
};

// Four boards' ends of four lines, COM1 to COM4.
struct BoardEnds {
    static constexpr int count = 4;
    std::array<int, count> masters{-1, -1, -1, -1};
    std::map<int, QString> devices;

    BoardEnds() {
        for (int k = 1; k <= count; ++k) {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            EXPECT_GE(master, 0);
            EXPECT_EQ(grantpt(master), 0);
            EXPECT_EQ(unlockpt(master), 0);
            masters[static_cast<size_t>(k - 1)] = master;
            devices[k] = QString::fromLocal8Bit(ptsname(master));
        }
    }
    ~BoardEnds() {
        for (const int master : masters) {
            if (master >= 0) {
                ::close(master);
            }
        }
    }
    void boardSends(int k, uint8_t byte) {
        ASSERT_EQ(::write(masters[static_cast<size_t>(k - 1)], &byte, 1), 1);
    }
    void hangUp(int k) {
        ::close(masters[static_cast<size_t>(k - 1)]);
        masters[static_cast<size_t>(k - 1)] = -1;
    }
};

} // namespace

TEST_F(BoardEnd, AWaitReturnsAtOnceForBytesThePumpHasAlreadyRead) {
    DeviceSerialPort port(PortMap({{1, devicePath}}));
    port.setSettings(QStringLiteral("115200,n,8,1"));
    port.open();
    ASSERT_EQ(port.bytesWaiting(), 0);

    boardSends("\xFF", 1);
    windowPumpsItsEvents();
    // The acknowledgement has arrived: the wait must say so at once rather than wait for more.
    EXPECT_TRUE(port.waitForInput(2000));
    ASSERT_EQ(port.bytesWaiting(), 1);
    EXPECT_EQ(port.readByte(), 0xFF);

    // The same after the caller has looked: bytes it was told of do not end a wait again, new
    // ones do, whoever read them.
    boardSends("\x01\x02", 2);
    windowPumpsItsEvents();
    ASSERT_EQ(port.bytesWaiting(), 2);
    EXPECT_FALSE(port.waitForInput(20));
    boardSends("\x03", 1);
    windowPumpsItsEvents();
    EXPECT_TRUE(port.waitForInput(2000));
    ASSERT_EQ(port.bytesWaiting(), 3);
    for (uint8_t expected : {1, 2, 3}) {
        EXPECT_EQ(port.readByte(), expected);
    }
}

TEST_F(BoardEnd, EachArrivalEndsOneWaitAndARecordLeavesInOneGo) {
    DeviceSerialPort port(PortMap({{1, devicePath}}));
    port.setSettings(QStringLiteral("115200,n,8,1"));
    port.open();

    // A record written byte by byte reaches the board whole by the time the program waits.
    const char record[] = "\x04\x00\x00\x80\xFF\xFF\xFF\x7F\x00";
    for (char c : std::string_view(record, 9)) {
        port.writeByte(static_cast<uint8_t>(c));
    }
    EXPECT_FALSE(port.waitForInput(20));
    char got[16] = {};
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    ASSERT_EQ(::read(master, got, sizeof got), 9);
    EXPECT_EQ(std::string_view(got, 9), std::string_view(record, 9));

    // Bytes the port read itself: one wait reports them, the next one waits for more.
    boardSends("\xFE", 1);
    EXPECT_TRUE(port.waitForInput(10000));
    EXPECT_FALSE(port.waitForInput(20));
    EXPECT_EQ(port.bytesWaiting(), 1);
    EXPECT_EQ(port.readByte(), 0xFE);
    EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST_F(BoardEnd, APortMappedToALinkOpensTheDeviceItLeadsTo) {
    // As /dev/serial/by-id/usb-...-port0 leads to /dev/ttyUSB0.
    QTemporaryDir byId;
    const QString link = byId.filePath(QStringLiteral("usb-FTDI_ZEKO-if00-port0"));
    ASSERT_TRUE(QFile::link(devicePath, link));
    DeviceSerialPort port(PortMap({{1, link}}));
    port.setSettings(QStringLiteral("9600,n,8,1"));
    port.open();

    port.writeByte(0x5A);
    EXPECT_FALSE(port.waitForInput(20));
    char got = 0;
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    ASSERT_EQ(::read(master, &got, 1), 1);
    EXPECT_EQ(got, 0x5A);
    boardSends("\xA5", 1);
    EXPECT_TRUE(port.waitForInput(10000));
    EXPECT_EQ(port.readByte(), 0xA5);
}

// A device's name reaches the system byte for byte: a link whose name is no UTF-8 leads to its
// device, and a name with a NUL in it, which the system would open only up to the NUL, is
// refused naming the port.
TEST_F(BoardEnd, ADeviceNameGoesToTheSystemAsItsBytes) {
#ifndef KESTAVON_QSERIALPORT // Windows' names are UTF-16 text: none is no UTF-8
    QTemporaryDir byId;
    const QByteArray linkBytes = QFile::encodeName(byId.path()) + "/ZEKO-b\xe4r";
    ASSERT_EQ(::symlink(QFile::encodeName(devicePath).constData(), linkBytes.constData()), 0);
    DeviceSerialPort port(PortMap({{1, fileNameFromBytes(linkBytes)}}));
    port.setSettings(QStringLiteral("9600,n,8,1"));
    port.open();
    boardSends("\xA5", 1);
    EXPECT_TRUE(port.waitForInput(10000));
    EXPECT_EQ(port.readByte(), 0xA5);
    port.close();
#endif

    DeviceSerialPort cut(PortMap({{1, devicePath + QChar(0) + QStringLiteral("x")}}));
    try {
        cut.open();
        FAIL() << "a device name with a NUL must not open";
    } catch (const KestavonError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("COM1")) &&
                    e.description().contains(QStringLiteral("\\x00x")))
            << e.description().toStdString();
    }
    EXPECT_FALSE(cut.isOpen());
}

TEST_F(BoardEnd, EachOpenSetsTheLineAsTheSettingsTextSaysAtThatTime) {
    DeviceSerialPort port(PortMap({{1, devicePath}}));
    const auto lineSpeed = [this] {
        termios line{};
        EXPECT_EQ(::tcgetattr(watch, &line), 0);
        return ::cfgetospeed(&line);
    };
    port.setSettings(QStringLiteral("115200,n,8,1"));
    port.open();
    EXPECT_EQ(lineSpeed(), static_cast<speed_t>(B115200));
    port.close();

    // The same text again, as every command sets it, and then another one.
    port.setSettings(QStringLiteral("115200,n,8,1"));
    port.open();
    EXPECT_EQ(lineSpeed(), static_cast<speed_t>(B115200));
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    EXPECT_EQ(lineSpeed(), static_cast<speed_t>(B9600));
    EXPECT_EQ(port.settings().toString(), QStringLiteral("9600,e,8,1"));

    // A text that is no setting is refused however often it comes, and changes nothing.
    for (const QString& bad :
         {QString(), QStringLiteral("9600,x,8,1"), QStringLiteral("9600,x,8,1")}) {
        EXPECT_THROW(port.setSettings(bad), KestavonError) << bad.toStdString();
    }
    EXPECT_EQ(port.settings().toString(), QStringLiteral("9600,e,8,1"));
}

// The update switches the open port to its own rate: the device stays the program's
// throughout, what was written leaves first, and what waits is dropped as an open drops it.
TEST_F(BoardEnd, SettingsSwitchedInPlaceKeepTheDeviceAndEmptyTheInput) {
    const auto lineSpeed = [this] {
        termios line{};
        EXPECT_EQ(::tcgetattr(watch, &line), 0);
        return ::cfgetospeed(&line);
    };
    QString mapped = devicePath;
    DeviceSerialPort port([&] { return PortMap({{1, mapped}}); });
    port.setSettings(QStringLiteral("9600,e,8,1"));
    port.open();
    port.writeByte(0x3A);
    boardSends("\xFE\x00", 2); // left on the line while the board restarts
    windowPumpsItsEvents();
    port.applySettings(QStringLiteral("115200,e,8,1"));
    EXPECT_EQ(lineSpeed(), static_cast<speed_t>(B115200));
    EXPECT_EQ(port.settings().toString(), QStringLiteral("115200,e,8,1"));
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_FALSE(port.waitForInput(50)) << "a byte from before the switch";
    char got = 0;
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the byte written before the switch never left";
    ASSERT_EQ(::read(master, &got, 1), 1);
    EXPECT_EQ(got, 0x3A);
    DeviceSerialPort other(PortMap({{1, devicePath}}));
    other.setSettings(QStringLiteral("9600,e,8,1"));
    EXPECT_THROW(other.open(), KestavonError) << "the device was free for a moment";
    boardSends("\xFF", 1);
    EXPECT_TRUE(port.waitForInput(2000));
    EXPECT_EQ(port.readByte(), 0xFF);

    // COM1 is another device now: that one is opened, and this one is free again.
    const int secondMaster = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(secondMaster, 0);
    const auto closeSecond = qScopeGuard([&] { ::close(secondMaster); });
    ASSERT_EQ(grantpt(secondMaster), 0);
    ASSERT_EQ(unlockpt(secondMaster), 0);
    mapped = QString::fromLocal8Bit(ptsname(secondMaster));
    port.applySettings(QStringLiteral("9600,e,8,1"));
    EXPECT_TRUE(port.isOpen());
    port.writeByte(0x5A);
    EXPECT_FALSE(port.waitForInput(20));
    pollfd q{secondMaster, POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 2000), 1) << "nothing reached the newly mapped device";
    ASSERT_EQ(::read(secondMaster, &got, 1), 1);
    EXPECT_EQ(got, 0x5A);
    other.open();
    EXPECT_TRUE(other.isOpen());
    port.close();
}

#ifndef KESTAVON_QSERIALPORT // QSerialPort puts the terminal's earlier settings back on close:
                             // the pseudo-terminal then echoes what its board sends meanwhile
TEST_F(BoardEnd, AnOpenStartsWithAnEmptyInputAndACloseSendsWhatWaits) {
    DeviceSerialPort port(PortMap({{1, devicePath}}));
    port.setSettings(QStringLiteral("9600,n,8,1"));
    port.open();
    port.close();
    // A late answer to the last command, sent while the port was closed.
    boardSends("\xFE\x00", 2);
    windowPumpsItsEvents();
    port.open();
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_FALSE(port.waitForInput(50)) << "a byte from before the open";

    port.writeByte(0x3A);
    port.close();
    char got = 0;
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the written byte never left";
    ASSERT_EQ(::read(master, &got, 1), 1);
    EXPECT_EQ(got, 0x3A);
}

// The port of this build takes the device exclusively and honours lock files.
TEST_F(BoardEnd, APortThatAnotherProgramHoldsIsRefusedAsBusy) {
    const QString busy =
        QStringLiteral("Die Schnittstelle COM1 (%1) ist belegt: ein anderes Programm benutzt sie.")
            .arg(devicePath);
    DeviceSerialPort port(PortMap({{1, devicePath}}));
    port.setSettings(QStringLiteral("9600,n,8,1"));
    const auto refusedAsBusy = [&](const char* what) {
        try {
            port.open();
            ADD_FAILURE() << "opened although " << what;
        } catch (const KestavonError& e) {
            EXPECT_EQ(e.description(), busy) << what;
        }
        EXPECT_FALSE(port.isOpen()) << what;
    };

    // Another program (another Kestavon) that has the device open.
    {
        DeviceSerialPort other(PortMap({{1, devicePath}}));
        other.setSettings(QStringLiteral("9600,n,8,1"));
        other.open();
        refusedAsBusy("another program has it open");
    }

    // One that marks it with a lock file (minicom: LCK..pts_3 for /dev/pts/3).
    const QString lockPath = lockFolder + QStringLiteral("/LCK..") +
                             devicePath.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    QFile lock(lockPath);
    if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        GTEST_SKIP() << "no lock file can be written in " << lockFolder.toStdString();
    }
    const auto removeLock = qScopeGuard([&] { QFile::remove(lockPath); });
    lock.write(QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
    lock.close();
    refusedAsBusy("a running program's lock file names it");
    ASSERT_TRUE(QFile::remove(lockPath));
    port.open();
    EXPECT_TRUE(port.isOpen()) << "the lock file gone";
}
#endif

// A program gives back what it took of the device and no more. One that is refused the port
// took nothing: the holder's exclusive mode stays, and keeps the next program off too. (As
// the superuser, whose opens get past that mode, the test reads the mode itself.)
TEST_F(BoardEnd, ARefusedProgramLeavesTheHoldersExclusiveModeAsItIs) {
    const auto exclusive = [this] {
        int on = 0;
        EXPECT_EQ(::ioctl(watch, TIOCGEXCL, &on), 0);
        return on != 0;
    };
    const QString busy =
        QStringLiteral("Die Schnittstelle COM1 (%1) ist belegt: ein anderes Programm benutzt sie.")
            .arg(devicePath);
    DeviceSerialPort holder(PortMap({{1, devicePath}}));
    holder.setSettings(QStringLiteral("9600,n,8,1"));
    holder.open();
    ASSERT_TRUE(exclusive());
    for (const char* which : {"the second program", "the third program"}) {
        DeviceSerialPort other(PortMap({{1, devicePath}}));
        other.setSettings(QStringLiteral("9600,n,8,1"));
        try {
            other.open();
            ADD_FAILURE() << which << " opened the port";
        } catch (const KestavonError& e) {
            EXPECT_EQ(e.description(), busy) << which;
        }
        EXPECT_TRUE(exclusive()) << "after " << which;
    }
    holder.close();
    EXPECT_FALSE(exclusive()) << "the holder gives back the mode it set";

#ifndef KESTAVON_QSERIALPORT // QSerialPort clears the mode on close whoever set it

    // Exclusive mode that another program set is that program's to clear, whether this
    // program gets in (as the superuser) or not.
    ASSERT_EQ(::ioctl(watch, TIOCEXCL), 0);
    DeviceSerialPort guest(PortMap({{1, devicePath}}));
    guest.setSettings(QStringLiteral("9600,n,8,1"));
    try {
        guest.open();
        guest.close();
    } catch (const KestavonError& e) {
        EXPECT_EQ(e.description(), busy);
    }
    EXPECT_TRUE(exclusive()) << "another program's mode cleared";
    ::ioctl(watch, TIOCNXCL);
#endif
}

// The bootstrap waits on four lines at once: the wait wakes for a byte on any of them, the
// last one's too (a wait on the first line alone would sleep its ten seconds through), and
// lasts its time when none comes. A line that hangs up fails its own port, naming it.
TEST(SerialPortsOverPty, OneWaitOverSeveralPortsWakesForAByteOnAnyOfThem) {
    BoardEnds ends;
    std::vector<std::unique_ptr<DeviceSerialPort>> ports;
    std::vector<SerialPort*> all;
    for (int k = 1; k <= BoardEnds::count; ++k) {
        ports.push_back(std::make_unique<DeviceSerialPort>(PortMap(ends.devices)));
        ports.back()->setCommPort(k);
        ports.back()->setSettings(QStringLiteral("56000,n,8,1"));
        ports.back()->open();
        all.push_back(ports.back().get());
    }
    const auto waiting = [&] {
        std::vector<int> counts;
        for (const auto& port : ports) {
            counts.push_back(port->bytesWaiting());
        }
        return counts;
    };
    EXPECT_FALSE(waitForAnyInput(all, 20));

    for (const int k : {4, 2, 1}) {
        SCOPED_TRACE(k);
        ends.boardSends(k, static_cast<uint8_t>(0xA0 + k));
        ASSERT_TRUE(waitForAnyInput(all, 10000));
        std::vector<int> expected(BoardEnds::count, 0);
        expected[static_cast<size_t>(k - 1)] = 1;
        EXPECT_EQ(waiting(), expected);
        EXPECT_EQ(ports[static_cast<size_t>(k - 1)]->readByte(), 0xA0 + k);
    }

    // Bytes the caller has been told of do not end the next wait.
    ends.boardSends(3, 0x33);
    ASSERT_TRUE(waitForAnyInput(all, 10000));
    EXPECT_EQ(waiting(), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_FALSE(waitForAnyInput(all, 20));

    ends.hangUp(2);
    try {
        waitForAnyInput(all, 10000);
        FAIL() << "a line that hung up must fail its port";
    } catch (const KestavonError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("COM2"))) << e.what();
    }
    EXPECT_FALSE(ports[1]->isOpen());
    EXPECT_TRUE(ports[0]->isOpen() && ports[2]->isOpen() && ports[3]->isOpen());
}
