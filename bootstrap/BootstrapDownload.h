// Bootstrap > Download AM29LV150: the Intel-HEX file named in Firmware_Update_FileName goes
// into the flash of up to four boards at once, each in its processor's serial bootstrap mode
// on COM1 to COM4. Per board: the zero byte, answered by the identification byte 0xD5; the
// 32-byte primary loader; the secondary loader, each byte echoed; the start byte 0xCC from
// the loader; then the main file one record a line, each answered 0xFC to 0xFF. The boards go
// in lock-step; one that fails drops out with its message and the others go on.
#pragma once

#include "BootGroup.h"
#include "BootstrapProtocol.h"
#include "SecondaryBootStraps.h"

#include <array>
#include <cstdint>

namespace kestavon {

// The primary loader: it stores each byte it receives from 0xE110 on, echoes it, and after the
// byte at the last load address (bytes 24 and 25, low byte first) jumps to 0xE110.
std::array<uint8_t, boot::primaryLength> bootPrimary(const SecondaryLoader& loader);

// Every failure is shown to the user; nothing is thrown. A main file that is not well-formed
// Intel HEX is refused before any port is opened. The outcome holds each port's state and
// status text; it succeeds when at least one board took the whole file and none failed.
Outcome aBootstrab_Download(BootGroup& group, const SecondaryLoader& loader);

} // namespace kestavon
