// Intel-HEX text of a flat image, as a firmware file holds it: data records from address 0,
// an extended linear address record wherever the address passes a 64 KiB boundary,
// upper-case hex, CR LF after every line, the end record last.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestavon::test {

// One record: length, 16-bit address, type, data and the checksum that sums them to zero.
inline QByteArray intelHexRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t n) {
    std::vector<uint8_t> record = {static_cast<uint8_t>(n), static_cast<uint8_t>(address >> 8),
                                   static_cast<uint8_t>(address & 0xFF), type};
    record.insert(record.end(), data, data + n);
    unsigned sum = 0;
    for (uint8_t b : record) {
        sum += b;
    }
    record.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return ':' +
           QByteArray(reinterpret_cast<const char*>(record.data()),
                      static_cast<qsizetype>(record.size()))
               .toHex()
               .toUpper() +
           "\r\n";
}

inline QByteArray intelHex(const std::vector<uint8_t>& image, size_t bytesPerRecord = 16) {
    constexpr uint8_t typeData = 0x00;
    constexpr uint8_t typeLinear = 0x04;
    constexpr size_t segment = 0x10000;
    QByteArray text;
    size_t upper = 0; // the address's upper 16 bits the board holds so far
    for (size_t at = 0; at < image.size();) {
        if (at / segment != upper) {
            upper = at / segment;
            const uint8_t base[] = {static_cast<uint8_t>(upper >> 8),
                                    static_cast<uint8_t>(upper & 0xFF)};
            text += intelHexRecord(typeLinear, 0, base, sizeof base);
        }
        // A record never runs past a 64 KiB boundary: its address would wrap.
        const size_t n = std::min({bytesPerRecord, image.size() - at, segment - at % segment});
        text += intelHexRecord(typeData, static_cast<uint16_t>(at % segment), image.data() + at, n);
        at += n;
    }
    text += ":00000001FF\r\n";
    return text;
}

} // namespace kestavon::test
