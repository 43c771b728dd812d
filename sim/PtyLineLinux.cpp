// The exact baud rate of a terminal from the kernel's termios2, which also carries rates
// that have no B constant (56000 for the bootstrap download). Kept apart from PtyLine.cpp:
// the kernel's termios headers clash with the C library's.
#include "SerialPort.h"

#include <asm/termbits.h>
#include <optional>
#include <sys/ioctl.h>

namespace kestavon::sim {

std::optional<int32_t> linuxBaudRate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0 || tio.c_ospeed == 0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(tio.c_ospeed);
}

} // namespace kestavon::sim
