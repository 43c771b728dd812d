// The real serial port on a pseudo-terminal whose other end the test holds: what a wait
// reports when the window's event pump has already read the board's bytes.
#include "QtSerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kestavon;

namespace {

// The board's end of the line: the pseudo-terminal's master. `watch` is a second handle on
// the port's device, opened before the program's port: it shows how many bytes still wait in
// the device, unread by anyone.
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
    int unreadInDevice() const {
        int n = 0;
        return ::ioctl(watch, FIONREAD, &n) == 0 ? n : -1;
    }
    // The window pumps its event loop until the port's read notifier has taken what the
    // board sent out of the device.
    void pumpUntilTheNotifierHasReadIt() {
        pollfd p{watch, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the board's bytes never reached the device";
        const QDeadlineTimer patience(10000);
        while (unreadInDevice() > 0 && !patience.hasExpired()) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(unreadInDevice(), 0) << "the event pump did not read the device";
    }
};

} // namespace

TEST_F(BoardEnd, AWaitReturnsAtOnceForBytesThePumpHasAlreadyRead) {
    QtSerialPort port(PortMap({{1, devicePath}}));
    port.setSettings(QStringLiteral("115200,n,8,1"));
    port.open();
    ASSERT_EQ(port.bytesWaiting(), 0);

    boardSends("\xFF", 1);
    pumpUntilTheNotifierHasReadIt();
    // The acknowledgement is in the program, not in the device: the wait must say so at once
    // rather than wait for more.
    EXPECT_TRUE(port.waitForInput(2000));
    ASSERT_EQ(port.bytesWaiting(), 1);
    EXPECT_EQ(port.readByte(), 0xFF);

    // The same after the caller has looked: bytes it was told of do not end a wait again, new
    // ones do, whoever read them.
    boardSends("\x01\x02", 2);
    pumpUntilTheNotifierHasReadIt();
    ASSERT_EQ(port.bytesWaiting(), 2);
    EXPECT_FALSE(port.waitForInput(20));
    boardSends("\x03", 1);
    pumpUntilTheNotifierHasReadIt();
    EXPECT_TRUE(port.waitForInput(2000));
    ASSERT_EQ(port.bytesWaiting(), 3);
    for (uint8_t expected : {1, 2, 3}) {
        EXPECT_EQ(port.readByte(), expected);
    }
}

TEST_F(BoardEnd, EachArrivalEndsOneWaitAndARecordLeavesInOneGo) {
    QtSerialPort port(PortMap({{1, devicePath}}));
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
