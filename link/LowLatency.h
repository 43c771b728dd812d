// USB-serial adapters hold received bytes back for a while before they pass them on (the
// FTDI chips' latency timer defaults to 16 ms), so every answer of a board arrives that much
// late. Linux serial drivers take a low-latency flag that shortens this to the shortest the
// adapter allows.
#pragma once

namespace kestavon {

// Asks the serial driver behind the open descriptor `fd` for low latency. A driver or
// pseudo-terminal that does not know the request is left as it is. Returns whether the
// driver took it. Does nothing, and returns false, off Linux.
bool requestLowLatency(int fd);

} // namespace kestavon
