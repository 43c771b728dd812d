#include "TtyLine.h"

#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#include <utility>

#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace kestavon {

namespace {

// The rates with a speed constant of their own; any other goes through setCustomRate.
speed_t standardSpeed(int rate) {
    static constexpr std::pair<int, speed_t> speeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},
#ifdef B460800
        {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
    };
    for (const auto& [r, speed] : speeds) {
        if (r == rate) {
            return speed;
        }
    }
    return B0;
}

tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

#ifdef CMSPAR
constexpr tcflag_t sticky = CMSPAR; // mark and space parity
#else
constexpr tcflag_t sticky = 0;
#endif

tcflag_t parityBits(char parity) {
    switch (parity) {
    case 'e':
        return PARENB;
    case 'o':
        return PARENB | PARODD;
    case 'm':
        return PARENB | PARODD | sticky;
    case 's':
        return PARENB | sticky;
    default:
        return 0;
    }
}

constexpr tcflag_t frameBits = CSIZE | CSTOPB | PARENB | PARODD | sticky;

// Whether the frame bits of `cflag` are those `wanted`, as far as the driver of `fd` keeps
// them.
bool frameAsAsked(int fd, tcflag_t cflag, tcflag_t wanted) {
    const tcflag_t differs = (cflag ^ wanted) & frameBits;
    const tcflag_t byteFrame = CSIZE | PARENB | PARODD | sticky; // a pseudo-terminal's are fixed
    return differs == 0 || ((differs & ~byteFrame) == 0 && isPseudoTerminal(fd));
}

} // namespace

bool isPseudoTerminal(int fd) {
#ifdef __linux__
    struct stat st {};
    const unsigned kind = ::fstat(fd, &st) == 0 ? major(st.st_rdev) : 0;
    return kind >= 136 && kind <= 143; // the Unix 98 pseudo-terminal slaves
#else
    static_cast<void>(fd);
    return false;
#endif
}

LineResult setTerminalLine(int fd, const LineSettings& settings) {
    termios current{};
    if (::tcgetattr(fd, &current) != 0) {
        return LineResult::failed;
    }
    const speed_t speed = standardSpeed(settings.baudRate);
    if ((settings.parity == 'm' || settings.parity == 's') && sticky == 0) {
        return LineResult::refused;
    }
    const tcflag_t wanted = characterSize(settings.dataBits) |
                            (settings.stopBits == 2 ? CSTOPB : 0) | parityBits(settings.parity);
    termios line = current;
    line.c_iflag = IGNPAR;
    line.c_oflag = 0;
    line.c_lflag = 0;
    line.c_cflag = (line.c_cflag & ~(frameBits | CRTSCTS)) | wanted | CREAD | CLOCAL;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    // A rate without a constant of its own is set after the rest, on top of 38400.
    ::cfsetispeed(&line, speed == B0 ? B38400 : speed);
    ::cfsetospeed(&line, speed == B0 ? B38400 : speed);

    // The line as the last command left it (the usual case) is not set again.
    const bool alreadySet = speed != B0 && current.c_iflag == line.c_iflag &&
                            current.c_oflag == line.c_oflag && current.c_lflag == line.c_lflag &&
                            current.c_cc[VMIN] == line.c_cc[VMIN] &&
                            current.c_cc[VTIME] == line.c_cc[VTIME] &&
                            ((current.c_cflag ^ line.c_cflag) & ~frameBits) == 0 &&
                            frameAsAsked(fd, current.c_cflag, wanted);
    if (alreadySet) {
        return LineResult::set;
    }

    // The C library reports EINVAL when the driver dropped a part of the request (a
    // pseudo-terminal drops the parity): the read-back below judges that.
    if (::tcsetattr(fd, TCSANOW, &line) != 0 && errno != EINVAL) {
        return LineResult::failed;
    }
    if (speed == B0 && !setCustomRate(fd, settings.baudRate)) {
        return LineResult::refused;
    }

    // tcsetattr succeeds when the driver took any part of the request: read the line back.
    termios back{};
    if (::tcgetattr(fd, &back) != 0) {
        return LineResult::failed;
    }
    const bool rateTaken = speed == B0 || ::cfgetospeed(&back) == speed;
    return rateTaken && frameAsAsked(fd, back.c_cflag, wanted) ? LineResult::set
                                                               : LineResult::refused;
}

} // namespace kestavon
