// Line settings on a POSIX terminal device, set in one call and read back.
#pragma once

#include "SerialPort.h"

namespace kestavon {

enum class LineResult {
    set,
    refused, // the driver does not take the rate, data bits, stop bits or parity
    failed,  // the system refused the request itself; errno tells why (ENOTTY: no terminal)
};

// Sets the terminal `fd` to `settings`: raw bytes, no flow control, the receiver on, the
// modem status lines ignored, a byte with a framing or parity error passed on as it came
// (the reply check finds it). Reads the line back to see that the driver took it; a
// pseudo-terminal carries 8-bit bytes without parity whatever is asked, and is taken so.
LineResult setTerminalLine(int fd, const LineSettings& settings);

// Whether `fd` is a pseudo-terminal: its line carries bytes of 8 bits without parity, and
// its driver keeps them so whatever is asked. Only known on Linux; false elsewhere.
bool isPseudoTerminal(int fd);

// Sets a rate that has no standard speed constant (56000 for the bootstrap loader) through
// the driver's own rate field, and reads it back. Only on Linux; false elsewhere or when the
// driver does not take it.
bool setCustomRate(int fd, int rate);

} // namespace kestavon
