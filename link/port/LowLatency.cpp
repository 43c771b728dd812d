/*
 * Switches one flag of a Linux serial driver by reading its whole settings record, changing that
 * bit and writing the record back, so the other settings keep their values.
 */
#include "LowLatency.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace kestavon {

LowLatency requestLowLatency(int fd) {
#ifdef __linux__
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return LowLatency::unknown; // a pseudo-terminal, or a driver without the request
    }
    // No write here: openDevice then keeps lowLatency_ false, and closeDevice leaves the flag on.
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        return LowLatency::wasOn;
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0 ? LowLatency::turnedOn : LowLatency::unknown;
#else
    static_cast<void>(fd);
    return LowLatency::unknown;
#endif
}

void endLowLatency(int fd) {
#ifdef __linux__
    serial_struct serial{};
    // Read afresh, so settings changed since the request survive; a flag already off needs no
    // write.
    if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &serial) == 0 &&
        (serial.flags & ASYNC_LOW_LATENCY) != 0) {
        serial.flags &= ~ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
#else
    static_cast<void>(fd);
#endif
}

} // namespace kestavon
