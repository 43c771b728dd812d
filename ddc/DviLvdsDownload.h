// d&viLVDS/TTL > Download: the block files of the DDC folder go to the board as 12-byte
// records at 9600,n,8,1, each acknowledged with one byte.
//
// The board's DDC memory is 256 blocks of 128 bytes. Block n comes from the file
// x<NN>_*.bin of the folder (NN: n as two hexadecimal digits) and goes out as 16 records of
// 8 data bytes.
#pragma once

#include "CommLink.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kestavon {

namespace dvi {
constexpr int blockCount = 256;
constexpr int blockLength = 128;
constexpr int dataLength = 8; // data bytes in a record
constexpr int recordsPerBlock = blockLength / dataLength;
constexpr int recordLength = 12;

constexpr uint8_t recordMark = 0x3A; // ":" starts every record
constexpr uint8_t checkBase = 0xFF;  // check byte: FF minus the low byte of the sum before it
constexpr uint8_t ack = 0xFA;        // the board took the record
constexpr uint8_t nak = 0xF5;        // the board rejected it
// Sent where a file ends before its block does: what an erased EEPROM holds.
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

// The block a file name x<NN>_*.bin stands for, compared without regard to case; none for any
// other name.
std::optional<int> blockOfFileName(const QString& name);

// The block file of each block in `folder` (the text of DDCFiles_Pathname, with or without
// a final separator), an empty text where there is none. The file of block n is the first,
// in name order, ordinary file whose name matches x<NN>_*.bin without regard to case; hidden
// files and folders do not count. Throws KestavonError naming the folder when the text is
// empty or names no folder that can be read.
std::array<QString, dvi::blockCount> findBlockFiles(const QString& folder);

// Sends the block files of DDCFiles_Pathname and ends with "Übertragene DDC Datensätze:" and
// the count of files sent whole in txtTerm. A missing, rejecting or unexpected answer ends
// the download after its message; a file of another length than 128 bytes gets a message of
// its own and the next block follows. Any other failure sets txtTerm to "Fehler" and is
// shown. Nothing is thrown.
void aDVILVDS_Download(CommLink& link);

} // namespace kestavon
