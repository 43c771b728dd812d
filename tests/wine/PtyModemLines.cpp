// Loaded into Wine (LD_PRELOAD) by the tests under Wine only, so that a pseudo-terminal behaves
// as a real COM port where Wine needs it to:
// - it has no modem lines, so its TIOCMGET fails, and with it Wine's wait for a comm event
//   (WaitCommEvent gives up at once) and its setting of a DCB that switches DTR or RTS: here
//   it answers that DTR, RTS, CTS and DSR are on, as a real port's cable would;
// - it carries no parity bit, and Linux refuses a parity asked of it (EINVAL), so SetCommState
//   fails for "9600,e,8,1": here the parity is left out, as the Linux port itself does on a
//   pseudo-terminal;
// - a rate without a B constant (56000) Wine sets as a serial driver's divisor (TIOCSSERIAL)
//   of 38400 baud, which a pseudo-terminal has not: here the divisor's rate is remembered and
//   given to the pseudo-terminal itself whenever Wine sets its line at 38400.
// Every other call is the system's own.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

bool setPtyRate(int fd, int rate); // PtyCustomRate.cpp

namespace {
using Ioctl = int (*)(int, unsigned long, ...);

// A base that every rate without a B constant divides (14400, 28800, 56000, 128000, 256000).
constexpr int baseRate = 16128000;
// The kernel's BOTHER, the speed of a line whose rate is set as a number (asm/termbits.h).
constexpr speed_t otherRate = 0010000;
// The rate each pseudo-terminal's divisor asks for; 0 for none.
std::atomic<int> customRate[1024];

std::atomic<int>* customRateOf(int fd) {
    return fd >= 0 && fd < 1024 ? &customRate[fd] : nullptr;
}

bool isPseudoTerminal(int fd) {
    struct stat st {};
    // Unix 98 pseudo-terminal slaves have the majors 136 to 143.
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}
} // namespace

// glibc declares ioctl(int, unsigned long, ...).
extern "C" int ioctl(int fd, unsigned long request, ...) {
    static const auto real = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int saved = errno;
    const int result = real(fd, request, argument);
    if (result != 0 && argument != nullptr && isPseudoTerminal(fd)) {
        if (request == TIOCMGET) {
            *static_cast<int*>(argument) = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;
            errno = saved;
            return 0;
        }
        if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) {
            errno = saved; // lines that are not there are switched as asked
            return 0;
        }
        if (request == TIOCGSERIAL) {
            auto* serial = static_cast<serial_struct*>(argument);
            *serial = serial_struct{};
            serial->baud_base = baseRate;
            errno = saved;
            return 0;
        }
        if (request == TIOCSSERIAL && customRateOf(fd) != nullptr) {
            const auto* serial = static_cast<const serial_struct*>(argument);
            const bool custom =
                (serial->flags & ASYNC_SPD_MASK) == ASYNC_SPD_CUST && serial->custom_divisor > 0;
            customRateOf(fd)->store(custom ? serial->baud_base / serial->custom_divisor : 0);
            errno = saved;
            return 0;
        }
    }
    return result;
}

extern "C" int tcsetattr(int fd, int actions, const struct termios* settings) {
    using TcSetAttr = int (*)(int, int, const struct termios*);
    static const auto real = reinterpret_cast<TcSetAttr>(::dlsym(RTLD_NEXT, "tcsetattr"));
    if (settings != nullptr && (settings->c_cflag & (PARENB | PARODD | CMSPAR)) != 0 &&
        isPseudoTerminal(fd)) {
        struct termios withoutParity = *settings;
        withoutParity.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
        return tcsetattr(fd, actions, &withoutParity);
    }
    const int result = real(fd, actions, settings);
    std::atomic<int>* custom = customRateOf(fd);
    if (result == 0 && settings != nullptr && custom != nullptr && custom->load() > 0) {
        const speed_t speed = cfgetospeed(settings);
        if (speed == B38400 || speed == otherRate) {
            if (!setPtyRate(fd, custom->load())) {
                return -1;
            }
        } else {
            custom->store(0); // a rate of its own: the divisor no longer counts
        }
    }
    return result;
}
