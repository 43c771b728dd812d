/*
 * Switches a serial driver to low latency by reading, changing and rewriting its settings.
 */
#include "LowLatency.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace kestavon {

bool requestLowLatency(int fd) {
#ifdef __linux__
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false; // a pseudo-terminal, or a driver without the request
    }
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        return true;
    }
    // Only this bit changes; TIOCSSERIAL takes the whole structure, so the rest goes back as read.
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    static_cast<void>(fd);
    return false;
#endif
}

} // namespace kestavon
