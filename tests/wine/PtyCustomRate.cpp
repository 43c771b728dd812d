// Kept apart from PtyModemLines.cpp: the kernel's termios2 and the C library's termios cannot
// be declared in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

// Gives the pseudo-terminal `fd` the rate `rate` in baud, as the Linux port sets a rate
// without a B constant (56000 for the bootstrap).
bool setPtyRate(int fd, int rate) {
    termios2 line{};
    if (::ioctl(fd, TCGETS2, &line) != 0) {
        return false;
    }
    line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = static_cast<speed_t>(rate);
    line.c_ospeed = static_cast<speed_t>(rate);
    return ::ioctl(fd, TCSETS2, &line) == 0;
}
