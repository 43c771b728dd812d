// The Intel-HEX record as bytes: what a record line of a firmware file holds after its colon,
// and what the firmware update and the bootstrap send of it. The file check, the update, the
// bootstrap and the board model all read the layout from here.
#pragma once

#include <cstdint>

namespace kestavon::hexrecord {

// Length L, address high and low, type, L data bytes, checksum.
constexpr int posLength = 0;
constexpr int posAddressHigh = 1;
constexpr int posAddressLow = 2;
constexpr int posType = 3;
constexpr int posData = 4;
constexpr int headerBytes = posData; // the bytes before the data
constexpr int overhead = 5;          // the bytes of a record besides its data

constexpr uint8_t typeData = 0x00;
constexpr uint8_t typeEnd = 0x01;
constexpr uint8_t typeSegment = 0x02; // extended segment address: base = value * 16
constexpr uint8_t typeStartSegment = 0x03;
constexpr uint8_t typeLinear = 0x04; // extended linear address: base = value << 16
constexpr uint8_t typeStartLinear = 0x05;
constexpr uint8_t lastFileType = typeStartLinear; // the highest type a file may hold

// The end record's bytes: no data, address 0, type 1.
constexpr int endRecordBytes = overhead;

} // namespace kestavon::hexrecord
