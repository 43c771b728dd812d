// Byte vectors from hexadecimal text, as the worked examples write the bytes on the line.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kestavon::test {

// "AA 55 01" -> {0xAA, 0x55, 0x01}
inline std::vector<uint8_t> hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

} // namespace kestavon::test
