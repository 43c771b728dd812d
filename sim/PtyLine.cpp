/*
 * Opens a pseudo-terminal pair, moves bytes through its master without blocking, and reads the
 * line settings back from the slave. The constructor must finish completely or throw: the
 * destructor does not run for a half-built object, so once the master is open each failure path
 * closes it itself. The slave path found there is what a symbolic link is later pointed at, and
 * what the destructor compares with the link's target before removing it. Settings are queried
 * anew at each call, so nothing has to be kept in step with the program.
 */
#include "PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kestavon::sim {

#ifdef __linux__
// The exact rate (also a custom one such as 56000) from the kernel; PtyLineLinux.cpp.
std::optional<int32_t> linuxBaudRate(int fd);
#endif

namespace {

// Reads errno at the call, so it has to run before any clean-up that may change it; the
// constructor therefore builds its error first and closes the master afterwards.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The B constants are codes that need not equal the rate, hence the table. A speed without an
// entry gives 0, which lineSettings() replaces on Linux when the kernel names a rate.
int32_t speedToBaud(speed_t speed) {
    struct Entry {
        speed_t speed;
        int32_t baud;
    };
    static const Entry table[] = {
        {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},     {B150, 150},
        {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},   {B1800, 1800},
        {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200}, {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    };
    for (const Entry& e : table) {
        if (e.speed == speed) {
            return e.baud;
        }
    }
    return 0;
}

} // namespace

PtyLine::PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        throw systemError("Pseudo-Terminal lässt sich nicht anlegen");
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        const auto error = systemError("Pseudo-Terminal lässt sich nicht freigeben");
        ::close(master_);
        throw error;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
        const auto error = systemError("Pseudo-Terminal hat keinen Namen");
        ::close(master_);
        throw error;
    }
    slavePath_ = name;
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        const auto error =
            systemError("Pseudo-Terminal " + slavePath_ + " lässt sich nicht öffnen");
        ::close(master_);
        throw error;
    }
    // A failure here is not reported: the slave then keeps the settings it was created with.
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    // Without O_NONBLOCK readAvailable() would hang once the line is empty, and write() once it is
    // full. The flags already set are read first and kept.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyLine::~PtyLine() {
    if (!link_.empty()) {
        // Only our own link: someone may have put another in its place meanwhile.
        char target[4096];
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_) {
            unlink(link_.c_str());
        }
    }
    ::close(slave_);
    ::close(master_);
}

LineSettings PtyLine::lineSettings() const {
    LineSettings s;
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        return s;
    }
    s.baudRate = speedToBaud(cfgetospeed(&tio));
#ifdef __linux__
    if (const auto exact = linuxBaudRate(slave_)) {
        s.baudRate = *exact;
    }
#endif
    if ((tio.c_cflag & PARENB) == 0) {
        s.parity = 'n';
    } else {
#ifdef CMSPAR
        // With CMSPAR set, PARODD tells mark from space instead of odd from even, so this test has
        // to come before the plain one.
        if ((tio.c_cflag & CMSPAR) != 0) {
            s.parity = (tio.c_cflag & PARODD) != 0 ? 'm' : 's';
        } else
#endif
        {
            s.parity = (tio.c_cflag & PARODD) != 0 ? 'o' : 'e';
        }
    }
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.dataBits = 5;
        break;
    case CS6:
        s.dataBits = 6;
        break;
    case CS7:
        s.dataBits = 7;
        break;
    default:
        s.dataBits = 8;
        break;
    }
    s.stopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return s;
}

std::vector<uint8_t> PtyLine::readAvailable() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break; // EAGAIN: nothing more for now
    }
    return bytes;
}

size_t PtyLine::write(const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(master_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // the line is full: the rest goes later
        }
    }
    return done;
}

bool linkPathUsable(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as a link. An
    // error other than ENOENT gives false.
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISLNK(st.st_mode);
}

void PtyLine::createLink(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            throw std::runtime_error(path +
                                     " ist keine symbolische Verknüpfung und bleibt, wie es ist");
        }
        if (unlink(path.c_str()) != 0) {
            throw systemError("Alte Verknüpfung " + path + " lässt sich nicht entfernen");
        }
    }
    // The folder of the link is made if need be (--link /tmp/zeko/COM1 on a fresh machine).
    std::error_code madeFolder;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // create_directories also returns false when the folder already exists, so only the error code
    // shows a failure.
    if (!folder.empty() && !std::filesystem::create_directories(folder, madeFolder) && madeFolder) {
        throw std::runtime_error("Ordner " + folder.string() + " für die Verknüpfung " + path +
                                 " lässt sich nicht anlegen: " + madeFolder.message());
    }
    if (symlink(slavePath_.c_str(), path.c_str()) != 0) {
        throw systemError("Verknüpfung " + path + " -> " + slavePath_ +
                          " lässt sich nicht anlegen");
    }
    // Set only after success, so that the destructor does not look for a link that could not be
    // made.
    link_ = path;
}

} // namespace kestavon::sim
