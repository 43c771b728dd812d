// The record commands as the file-system operations send them: one exchange each with the
// board in SerialComm_ZEKONo (read at every command), on the open main port.
#pragma once

#include "CommLink.h"
#include "LinkFields.h"

#include <cstdint>

namespace kestavon {

// True when the board accepted the command; its reply value is then in link.RxDValue.
inline bool sendRecordCommand(CommLink& link, uint16_t cmdItem, int32_t value) {
    return link.SendTxDBuffer(zekoNoField(link.panel()), cmdItem, value);
}

// The value cmdFsReadWord carries.
constexpr int32_t readWordValue = 0xFFFF;

// More records than a board can number: a board that goes on finding them is not answering
// sensibly, and a scan stops there.
constexpr int32_t maxRecordsPerScan = 0xFFFF;

// The message for a board that rejected a command the operation cannot do without.
inline QString communicationFailureText() {
    return QStringLiteral("Kommunikationsfehler");
}

} // namespace kestavon
