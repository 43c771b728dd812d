// The records of the DVI/LVDS download as they go on the wire, for the program that sends
// them and the board model that answers them: 3A, the address high and low byte, eight data
// bytes, and a check byte that makes the sum of all twelve end in FF. Each record is answered
// with one byte, FA when taken, F5 when rejected.
//
// The board's DDC memory is 256 blocks of 128 bytes, 16 records a block.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kestavon {

namespace dvi {
constexpr int blockCount = 256;
constexpr int blockLength = 128;
constexpr int dataLength = 8; // data bytes in a record
constexpr int recordsPerBlock = blockLength / dataLength;
constexpr int recordLength = 12;
constexpr size_t memorySize = size_t{blockCount} * blockLength;

constexpr int posAddressHigh = 1;
constexpr int posAddressLow = 2;
constexpr int posData = 3;
constexpr int posCheck = 11;

constexpr uint8_t recordMark = 0x3A; // ":" starts every record
constexpr uint8_t checkBase = 0xFF;  // check byte: FF minus the low byte of the sum before it
constexpr uint8_t ack = 0xFA;        // the board took the record
constexpr uint8_t nak = 0xF5;        // the board rejected it
// What an erased EEPROM holds: sent where a file ends before its block does.
constexpr uint8_t erased = 0xFF;

// The records always go at this rate and format, whatever the command link uses.
inline const QString lineSettings = QStringLiteral("9600,n,8,1");
} // namespace dvi

using DviRecord = std::array<uint8_t, dvi::recordLength>;
using DviData = std::array<uint8_t, dvi::dataLength>;

// A record: 3A, address high and low byte, the eight data bytes, the check byte.
DviRecord dviLvdsRecord(uint16_t address, const DviData& data);
// The address of record `record` (0 to 15) of block `block` (0 to 255): block * 128 + record * 8.
uint16_t dviLvdsAddress(int block, int record);

} // namespace kestavon
