// Intel-HEX text of a flat image, as a firmware file holds it: data records from address 0,
// upper-case hex, CR LF after every line, the end record last.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kestavon::test {

inline QByteArray intelHex(const std::vector<uint8_t>& image, size_t bytesPerRecord = 16) {
    QByteArray text;
    for (size_t at = 0; at < image.size(); at += bytesPerRecord) {
        const size_t n = std::min(bytesPerRecord, image.size() - at);
        std::vector<uint8_t> record = {static_cast<uint8_t>(n), static_cast<uint8_t>(at >> 8),
                                       static_cast<uint8_t>(at & 0xFF), 0x00};
        record.insert(record.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + n));
        unsigned sum = 0;
        for (uint8_t b : record) {
            sum += b;
        }
        record.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
        text += ':';
        text += QByteArray(reinterpret_cast<const char*>(record.data()),
                           static_cast<qsizetype>(record.size()))
                    .toHex()
                    .toUpper();
        text += "\r\n";
    }
    text += ":00000001FF\r\n";
    return text;
}

} // namespace kestavon::test
