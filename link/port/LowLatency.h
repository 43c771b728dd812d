// USB-serial adapters hold received bytes back for a while before they pass them on (the
// FTDI chips' latency timer defaults to 16 ms), so every answer of a board arrives that much
// late. Linux serial drivers take a low-latency flag that shortens this to the shortest the
// adapter allows.
#pragma once

namespace kestavon {

// What a request for low latency found.
enum class LowLatency {
    unknown,  // the driver does not know the request or refused it (always so off Linux)
    wasOn,    // the flag was on already: whoever turned it on turns it off
    turnedOn, // the request turned it on: the program turns it off when it gives the port back
};

// Asks the serial driver behind the open descriptor `fd` for low latency. A driver or
// pseudo-terminal that does not know the request is left as it is.
LowLatency requestLowLatency(int fd);

// Turns the flag off again on `fd`, whose request turned it on. Does nothing off Linux.
void endLowLatency(int fd);

} // namespace kestavon
