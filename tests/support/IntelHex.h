// Intel-HEX records for the tests, the benchmarks and the simulator's tests, built here and
// nowhere else: one record as the bytes the update and the bootstrap send (length, 16-bit
// address, type, data and the checksum that sums them to zero), the same as a line of a
// firmware file (a colon, upper-case hex, CR LF), the update's safety line, and the text of a
// whole flat image.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestavon::test {

inline std::vector<uint8_t> hexRecord(uint8_t type, uint16_t address,
                                      const std::vector<uint8_t>& data) {
    std::vector<uint8_t> record;
    record.reserve(data.size() + 5);
    record.push_back(static_cast<uint8_t>(data.size()));
    record.push_back(static_cast<uint8_t>(address >> 8));
    record.push_back(static_cast<uint8_t>(address & 0xFF));
    record.push_back(type);
    for (uint8_t b : data) {
        record.push_back(b);
    }
    unsigned sum = 0;
    for (uint8_t b : record) {
        sum += b;
    }
    record.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return record;
}

// The record's line in a file.
inline QByteArray intelHexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    const std::vector<uint8_t> record = hexRecord(type, address, data);
    return ':' +
           QByteArray(reinterpret_cast<const char*>(record.data()),
                      static_cast<qsizetype>(record.size()))
               .toHex()
               .toUpper() +
           "\r\n";
}

// The update's 9-byte safety line: type 0x80 with `length` low byte first.
inline std::vector<uint8_t> safetyLine(uint32_t length) {
    return hexRecord(0x80, 0,
                     {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                      static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
}

// Intel-HEX text of a flat image, as a firmware file holds it: data records from address 0,
// an extended linear address record wherever the address passes a 64 KiB boundary, the end
// record last.
inline QByteArray intelHex(const std::vector<uint8_t>& image, size_t bytesPerRecord = 16) {
    constexpr uint8_t typeData = 0x00;
    constexpr uint8_t typeEnd = 0x01;
    constexpr uint8_t typeLinear = 0x04;
    constexpr size_t segment = 0x10000;
    QByteArray text;
    size_t upper = 0; // the address's upper 16 bits the board holds so far
    for (size_t at = 0; at < image.size();) {
        if (at / segment != upper) {
            upper = at / segment;
            text += intelHexRecord(
                typeLinear, 0,
                {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)});
        }
        // A record never runs past a 64 KiB boundary: its address would wrap.
        const size_t n = std::min({bytesPerRecord, image.size() - at, segment - at % segment});
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(at);
        text += intelHexRecord(typeData, static_cast<uint16_t>(at % segment),
                               std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(n)));
        at += n;
    }
    text += intelHexRecord(typeEnd, 0, {});
    return text;
}

} // namespace kestavon::test
