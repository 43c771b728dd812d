// Kept apart from TtyLine.cpp: the kernel's termios2 and the C library's termios cannot be
// declared in one file.
#include "TtyLine.h"

#ifdef __linux__
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace kestavon {

bool setCustomRate(int fd, int rate) {
#ifdef __linux__
    termios2 line{};
    if (rate <= 0 || ::ioctl(fd, TCGETS2, &line) != 0) {
        return false;
    }
    line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = static_cast<speed_t>(rate);
    line.c_ospeed = static_cast<speed_t>(rate);
    if (::ioctl(fd, TCSETS2, &line) != 0) {
        return false;
    }
    termios2 back{};
    return ::ioctl(fd, TCGETS2, &back) == 0 && back.c_ospeed == static_cast<speed_t>(rate);
#else
    static_cast<void>(fd);
    static_cast<void>(rate);
    return false;
#endif
}

} // namespace kestavon
