// The firmware update on the wire: the Intel-HEX records without their colon, one
// acknowledgement each, framed by two safety lines (a record of type 0x80 that carries the
// length of the transfer), at one of four rates that the start command names by a code.
// The update, the board model, the command line and the window read these facts from here.
#pragma once

#include "IntelHexRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestavon::update {

using namespace hexrecord;

constexpr uint8_t typeSafety = 0x80;          // safety line: 32-bit little-endian length
constexpr int safetyLength = 4;               // data bytes of a safety line
constexpr int32_t openingLength = 0x7FFFFFFF; // the opening safety line's: open-ended
constexpr int safetyLineBytes = safetyLength + overhead;

// Addressed acknowledgement (device number not 0): one byte.
constexpr uint8_t ackAccepted = 0xFF;
constexpr uint8_t ackRejected = 0xFE; // what the board sends; any byte but 0xFF rejects
// Ring acknowledgement (device number 0): the record comes back; 0xFF in place of its type
// rejects it.
constexpr int posEchoVerdict = posType;
constexpr uint8_t echoRejected = 0xFF;

// After taking the start command the board restarts into its update loader.
constexpr int32_t startPauseSeconds = 2;

// The update rates: the window's option, the baud rate, the code the start command carries.
struct Rate {
    int option; // optBaudrate(0) to optBaudrate(3)
    int32_t baud;
    int32_t code;
    const char* text; // the rate as the settings text and the option's caption give it
};
inline constexpr std::array<Rate, 4> rates{{
    {0, 9600, 0, "9600"},
    {1, 19200, 4, "19200"},
    {2, 38400, 8, "38400"},
    {3, 115200, 12, "115200"},
}};

// The rate of the selected option; without one (or an unknown one) 9600.
constexpr const Rate& rateOfOption(int option) {
    for (const Rate& r : rates) {
        if (r.option == option) {
            return r;
        }
    }
    return rates[0];
}
constexpr std::optional<Rate> rateOfCode(int32_t code) {
    for (const Rate& r : rates) {
        if (r.code == code) {
            return r;
        }
    }
    return std::nullopt;
}
constexpr std::optional<Rate> rateOfBaud(int32_t baud) {
    for (const Rate& r : rates) {
        if (r.baud == baud) {
            return r;
        }
    }
    return std::nullopt;
}

// The rates as a list for a message: "9600, 19200, 38400 oder 115200" with "oder".
inline std::string rateList(const char* conjunction) {
    std::string text;
    for (size_t i = 0; i < rates.size(); ++i) {
        if (i > 0) {
            text += i + 1 < rates.size() ? ", " : std::string(" ") + conjunction + " ";
        }
        text += rates[i].text;
    }
    return text;
}

} // namespace kestavon::update
