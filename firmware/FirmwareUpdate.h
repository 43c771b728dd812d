// Firmware update over the main port: the Intel-HEX file goes to the board line by line as
// binary records (without the colon), each acknowledged before the next one goes. A safety
// line before the first record announces an open-ended transfer; a second one just before
// the end record carries the exact byte count.
#pragma once

#include "CommLink.h"
#include "UpdateProtocol.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kestavon {

// The 9-byte safety line: 04 00 00 80, the length little-endian, the checksum.
std::array<uint8_t, update::safetyLineBytes> safetyLine(int32_t Firmwarelength);

// A line the board rejects this often in a row ends the update.
constexpr int maxSendingsPerLine = 10;

// Sends the safety line on the open main port and awaits the board's acknowledgement (sets
// the deadline itself). True when the board accepted it in time.
bool aFirmware_SendSafetyLine(CommLink& link, int32_t Firmwarelength);

// Ring acknowledgement (device number 0): the record comes back; an echo whose byte 3 (the
// record type) is 0xFF rejects it. Waits until the deadline for txCharThisLine bytes, then
// reads whatever is waiting (into `echo`, when given). False only on a rejection.
bool aFirmware_RxRingACK(CommLink& link, const uint8_t& txCharThisLine,
                         std::vector<uint8_t>* echo = nullptr);

// Addressed acknowledgement (device number not 0): one byte, 0xFF accepted, any other
// rejected (the byte taken goes to `answer`, when given); further waiting bytes stay in the
// input.
enum class LineAck { Accepted, Rejected, NoAnswer };
LineAck addressedAck(CommLink& link, uint8_t* answer = nullptr);

// Firmware > Update: sends the file named in Firmware_Update_FileName. The whole file is
// checked first (checkIntelHexFile); a file that fails is refused before any port is opened.
// "File not complete Transmitted" follows when the file was not read to its last character.
// Every failure is shown to the user; nothing is thrown. The outcome counts the lines the
// board took (linesSent), the sendings again of rejected lines (linesResent) and the bytes of
// the records taken with both safety lines (bytesAcknowledged, the closing line's count).
Outcome aFirmware_Update(CommLink& link);

} // namespace kestavon
