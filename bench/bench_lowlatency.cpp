// What the low-latency request costs each time a port is opened: a pseudo-terminal opened
// and closed again and again, once without and once with the request. (A pseudo-terminal
// refuses the request; on a USB adapter it costs two more calls into the driver and saves
// the adapter's latency timer on every answer.)
//
//   bench_lowlatency [opens]      (default 2000)
#include "LowLatency.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace kestavon;

namespace {

double secondsPerOpen(const char* path, int opens, bool request) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < opens; ++i) {
        const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            return -1.0;
        }
        if (request) {
            requestLowLatency(fd);
        }
        ::close(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / opens;
}

} // namespace

int main(int argc, char** argv) {
    const int opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const char* slave = ::ptsname(master);
    // Held open so that the line keeps its state between the measured opens.
    const int keep = ::open(slave, O_RDWR | O_NOCTTY);
    secondsPerOpen(slave, opens / 4 + 1, false); // warm-up: caches, the first opens
    const double plain = secondsPerOpen(slave, opens, false);
    const double asked = secondsPerOpen(slave, opens, true);
    std::printf("%d opens of %s: %.2f us an open, %.2f us with the low-latency request "
                "(+%.2f us)\n",
                opens, slave, plain * 1e6, asked * 1e6, (asked - plain) * 1e6);
    ::close(keep);
    ::close(master);
    return plain < 0 || asked < 0 ? 1 : 0;
}
