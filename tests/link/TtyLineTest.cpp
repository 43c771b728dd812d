// The line set-up on a pseudo-terminal, read back the way the board's side sees it, and the
// lock files of other programs.
#include "TtyLine.h"

#include "PortLock.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace kestavon;

namespace {

// Both ends of a pseudo-terminal: the slave is set up like a serial port, the master stands for
// the board's side. If a step of the set-up fails, slave stays -1, which is why the tests assert
// it before use.
struct Pty {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    int slave = -1;
    Pty() {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        }
    }
    // After a failed set-up a descriptor may be -1; close() then just returns an error.
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
};

} // namespace

TEST(TtyLine, TheLineIsSetAsAskedAndRawOnAPseudoTerminal) {
    struct Case {
        const char* settings;
        speed_t speed; // B0: a rate without a constant of its own
        bool twoStops;
    };
    // A pseudo-terminal keeps 8 data bits without parity whatever is asked.
    const Case cases[] = {
        {"9600,n,8,1", B9600, false},  {"115200,e,8,1", B115200, false},
        {"19200,o,7,2", B19200, true}, {"56000,n,8,1", B0, false},
        {"4800,m,8,1", B4800, false},  {"2400,s,5,1", B2400, false},
    };
    // A new pair for each case, so that no flag set by the case before can make this one pass.
    for (const Case& c : cases) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        ASSERT_EQ(setTerminalLine(pty.slave, LineSettings::parse(c.settings)), LineResult::set)
            << c.settings;
        termios line{};
        ASSERT_EQ(::tcgetattr(pty.slave, &line), 0);
        // For 56000 there is no constant to compare with, so the speed is left out; the checks
        // below still run.
        if (c.speed != B0) {
            EXPECT_EQ(::cfgetospeed(&line), c.speed) << c.settings;
        }
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStops) << c.settings;
        // With CLOCAL the modem control lines are ignored, so a missing carrier does not hold up
        // the line.
        EXPECT_NE(line.c_cflag & CLOCAL, 0u) << c.settings;
        EXPECT_EQ(line.c_cflag & CRTSCTS, 0u) << c.settings;
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.settings;
        // Each of these flags would spoil binary data: IXON takes 0x11 and 0x13 as flow control,
        // ICRNL turns '\r' into '\n', and ISTRIP cuts the top bit, so that 0xAA becomes 0x2A.
        EXPECT_EQ(line.c_iflag & (IXON | ICRNL | ISTRIP), 0u) << c.settings;

        // Every byte value goes through untouched in both directions.
        const char bytes[] = {'\x00', '\r', '\n', '\x11', '\x13', '\x7F', '\xAA', '\xFF'};
        // With output processing left on, '\n' could reach the master as "\r\n", and the eight
        // bytes read there would no longer match.
        ASSERT_EQ(::write(pty.slave, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
        char got[sizeof bytes] = {};
        ASSERT_EQ(::read(pty.master, got, sizeof got), static_cast<ssize_t>(sizeof got));
        // The lengths are given because the first byte is 0: a string built from the pointer alone
        // would be empty, and the comparison would prove nothing.
        EXPECT_EQ(std::string(got, sizeof got), std::string(bytes, sizeof bytes)) << c.settings;
    }
}

TEST(TtyLine, ALineSetBeforeIsSetAgainOnlyWhereItDiffers) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const auto readBack = [&] {
        termios line{};
        EXPECT_EQ(::tcgetattr(pty.slave, &line), 0);
        return line;
    };
    // Each setting comes twice in a row, so the second call finds the line as asked and must still
    // report set. The last entry goes back to the first setting, so speed and stop bits have to
    // change in both directions.
    for (const char* settings :
         {"9600,e,8,1", "9600,e,8,1", "115200,n,8,2", "115200,n,8,2", "9600,e,8,1"}) {
        const LineSettings asked = LineSettings::parse(settings);
        ASSERT_EQ(setTerminalLine(pty.slave, asked), LineResult::set) << settings;
        const termios line = readBack();
        EXPECT_EQ(::cfgetospeed(&line), asked.baudRate == 9600 ? B9600 : B115200) << settings;
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, asked.stopBits == 2) << settings;
    }
    // Another program changed the line meanwhile: it is set again.
    termios changed = readBack();
    // The settings asked for next are those of the loop's last pass. Going by the settings last
    // asked for would miss this change; it shows only in the flags of the line itself.
    changed.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &changed), 0);
    ASSERT_EQ(setTerminalLine(pty.slave, LineSettings::parse("9600,e,8,1")), LineResult::set);
    EXPECT_EQ(readBack().c_lflag & (ICANON | ECHO), 0u);
    // Hardware flow control left on: the board's three-wire cable never gives clear-to-send.
    changed = readBack();
    changed.c_cflag |= CRTSCTS;
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &changed), 0);
    ASSERT_EQ(setTerminalLine(pty.slave, LineSettings::parse("9600,e,8,1")), LineResult::set);
    EXPECT_EQ(readBack().c_cflag & CRTSCTS, 0u);
}

TEST(TtyLine, ADeviceThatIsNoTerminalFails) {
    // The descriptor is valid, so the failure comes from the device, which has no terminal
    // attributes to read or set.
    const int fd = ::open("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(setTerminalLine(fd, LineSettings::parse("9600,n,8,1")), LineResult::failed);
    ::close(fd);
}

TEST(PortLock, TheProcessNumberIsReadInTextAndInBinaryForm) {
    // The bytes of an int in the machine's own order, as a program leaves them that writes its
    // process number straight from memory.
    const auto binary = [](int pid) {
        return QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid);
    };
    // Length alone does not tell the forms apart: "123\n" has four bytes, just like a binary int.
    // Nor does a look at the first bytes: 2612 is 0x0A34, stored low byte first as 34 0A 00 00,
    // which begins like the text "4\n". A result of 0 stands for no usable process number.
    const struct {
        QByteArray content;
        long pid;
        const char* what;
    } rows[] = {
        {"      4242\n", 4242, "ten wide with a line end"},
        {"123\n", 123, "four bytes of text from a short number"},
        {"77\nminicom\n", 77, "the program's name after it"},
        {"5", 5, "no line end"},
        {binary(123), 123, "binary"},
        {binary(2612), 2612, "binary whose low bytes read as \"4\\n\""},
        {binary(4194303), 4194303, "binary, the highest process number"},
        {binary(0), 0, "binary zero"},
        {"2147483647\n", 2147483647, "the largest process number there can be"},
        {"2147483648\n", 0, "beyond any process number"},
        {"4294967296\n", 0, "a number that as a pid_t is 0, the caller's own group"},
        {"123456789012345678901234567890\n", 0, "many digits"},
        {"no number\n", 0, "no number"},
        {"", 0, "empty"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(lockingProcess(row.content), row.pid) << row.what;
    }
}

TEST(PortLock, ALockFileHoldsThePortWhileItsProcessRuns) {
    QTemporaryDir folder;
    const auto lockFile = [&](const char* name, const QByteArray& content) {
        test::writeFile(folder.filePath(name), content);
    };
    // A process that has ended: its number is free.
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test.
    if (child == 0) {
        ::_exit(0);
    }
    // The child must be waited for before its number is used: until then it remains as a zombie,
    // and its number still counts as an existing process.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const int self = static_cast<int>(::getpid());

    EXPECT_FALSE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0")) << "no lock file";
    // Ten wide, padded with blanks on the left and closed by a line end: 4242 would be written as
    // "      4242\n".
    lockFile("LCK..ttyUSB0", QByteArray::number(child).rightJustified(10, ' ') + '\n');
    EXPECT_FALSE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0")) << "its process has ended";
    lockFile("LCK..ttyUSB0", "no number\n");
    EXPECT_FALSE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0")) << "no number in it";
    // Cut to 32 bits this is -1, and kill() with -1 addresses every process the caller may signal.
    // Taken as a number it would look like a running process.
    lockFile("LCK..ttyUSB0", "4294967295\n");
    EXPECT_FALSE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0")) << "-1 as a pid_t: no process";
    // The test's own process certainly runs while the check is made.
    lockFile("LCK..ttyUSB0", QByteArray::number(self).rightJustified(10, ' ') + '\n');
    EXPECT_TRUE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0")) << "ASCII number, running";
    EXPECT_FALSE(heldUnderItsNames(folder.path(), "/dev/ttyUSB1")) << "another port";

    lockFile("LCK..ttyS0", QByteArray(reinterpret_cast<const char*>(&self), sizeof self));
    EXPECT_TRUE(heldUnderItsNames(folder.path(), "/dev/ttyS0")) << "binary number, running";

    // For a device in a folder below /dev/ the lock file's name has '_' in place of the slash:
    // pts/3 gives pts_3. The next case uses the last part of the path alone.
    lockFile("LCK..pts_3", QByteArray::number(self) + "\nminicom\n");
    EXPECT_TRUE(heldUnderItsNames(folder.path(), "/dev/pts/3")) << "the path below /dev/";
    lockFile("LCK..4", QByteArray::number(self) + '\n');
    EXPECT_TRUE(heldUnderItsNames(folder.path(), "/dev/pts/4")) << "the device's own name";

    // A link to a device: the lock file may name the link or the device.
    QTemporaryDir links;
    const QString link = links.filePath("usb-FTDI_ZEKO-if00-port0");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    // The folder already holds locks of this running process, but for other names, so they must
    // not count for the link.
    EXPECT_FALSE(heldUnderTargetNames(folder.path(), link));
    lockFile("LCK..null", QByteArray::number(self) + '\n');
    EXPECT_TRUE(heldUnderTargetNames(folder.path(), link)) << "named after the device";
}

TEST(PortLock, ALockOfAnotherUsersRunningProcessHoldsThePort) {
    // Whether another user's process runs cannot be asked (EPERM); it runs all the same.
    QTemporaryDir folder;
    // A temporary folder is open to its owner alone. The child further down gives up root and
    // could not reach the lock file without these rights for others.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
    QFile lock(folder.filePath("LCK..ttyUSB0"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Without root, process 1 serves as the other user's process, and the test ends in this
    // branch.
    if (::geteuid() != 0) {
        lock.write("         1\n"); // init: not ours
        lock.close();
        EXPECT_TRUE(heldUnderItsNames(folder.path(), "/dev/ttyUSB0"));
        return;
    }
    // root may ask about any process: a child that has given up root asks about the test.
    lock.write(QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
    // Closing writes out the buffer, so the number is in the file before the child is forked and
    // reads it.
    lock.close();
    ASSERT_TRUE(lock.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: after setuid the child would no longer have the right to change its
        // groups. If one of the steps fails, held is false and the test fails, instead of passing
        // with root's rights.
        const bool held = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 &&
                          ::setuid(65534) == 0 && heldUnderItsNames(folder.path(), "/dev/ttyUSB0");
        ::_exit(held ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // -1 does not read as a normal exit, so a waitpid that fails cannot pass for success.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "taken as a stale lock";
}
