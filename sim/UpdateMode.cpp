/*
 * Plays a board that is taking a firmware update. Bytes gather in a record until its length byte
 * says it is whole or the line goes quiet; the record is then numbered, checked, applied to the
 * image in memory and answered with one byte or an echo. Line number, byte count and address base
 * carry over from record to record, and an opening safety line sets them back. The end record
 * stores the image, but the board returns to its command mode only at the next quiet line.
 */
#include "UpdateMode.h"

#include "CommandMode.h"

#include <numeric>
#include <string>

namespace kestavon::sim {

namespace {

constexpr FaultName updateFaultNames[] = {
    {"reject-once", "Zeile N nur beim ersten Senden abweisen", true},
    {"reject-always", "Zeile N bei jedem Senden abweisen", true},
    {"silent-after", "nach Zeile N keine Antwort mehr", true},
    {"answer-twice",
     "jede Antwort zweimal, die zweite nach --twice-delay (Vorgabe 1 ms); auch im DDC-, "
     "DVI/LVDS- und Bootstrap-Modus (Antwort auf eine Zeile)"},
    {"echo-short", "Ring-Echo nur mit den ersten 3 Bytes"},
};
// Compares only the number of entries with the last enumerator; two entries in the wrong order
// would pass.
static_assert(std::size(updateFaultNames) == static_cast<size_t>(UpdateFault::EchoShort) + 1);

// The checksum byte is part of the sum and brings it to a multiple of 256: 02 00 00 04 00 00 adds
// up to 6, so FA (250) must follow.
bool checksumGood(const std::vector<uint8_t>& record) {
    return std::accumulate(record.begin(), record.end(), 0u) % 256 == 0;
}

uint16_t word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

std::string lineText(int line) {
    return "line " + std::to_string(line);
}

// The length a safety line carries: 32 bits, little-endian.
uint32_t safetyValue(const uint8_t* data) {
    // The top byte is cast before the shift: as an int, a value from 0x80 up would be shifted into
    // the sign bit. 00 10 00 00 gives 4096.
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// A whole safety line that carries the opening length.
bool isOpeningLine(const std::vector<uint8_t>& record) {
    // The size is tested first and guards the indexed reads after it.
    return record.size() == static_cast<size_t>(update::safetyLineBytes) &&
           record[update::posLength] == update::safetyLength &&
           record[update::posType] == update::typeSafety && checksumGood(record) &&
           safetyValue(record.data() + update::posData) ==
               static_cast<uint32_t>(update::openingLength);
}

} // namespace

const FaultTable updateFaults = {
    "Fehler der Update-Quittungen (N: Nummer der Datenzeile, ab 1 nach der öffnenden\n"
    "Sicherheitszeile, 0 ist diese selbst):",
    updateFaultNames};

// Clears the report of an earlier update. A transfer begun again within the mode does not come
// through here, so the report's record counts run on across it.
void startUpdate(BoardModel& board, int32_t baudRate, UpdateAck ack) {
    UpdateReport& report = board.updateReport();
    report = UpdateReport{};
    report.baudRate = baudRate;
    report.ack = ack;
    board.note("update " + std::to_string(baudRate) +
               (ack == UpdateAck::Ring ? " ring" : " addressed"));
    board.enterMode(std::make_unique<UpdateMode>(baudRate, ack));
}

std::optional<int32_t> updateRateForCode(uint16_t code) {
    const auto rate = update::rateOfCode(code);
    return rate ? std::optional<int32_t>(rate->baud) : std::nullopt;
}

// Rate, data bits and stop bits must match exactly, while parity may be even or none.
bool UpdateMode::readable(const LineSettings& settings) const {
    return settings.baudRate == baudRate_ && settings.dataBits == 8 && settings.stopBits == 1 &&
           (settings.parity == 'e' || settings.parity == 'n');
}

void UpdateMode::receive(BoardModel& board, uint8_t byte) {
    // Unreadable bytes never enter the record; they are kept apart and counted. A record already
    // begun stays as it is.
    if (!readable(board.lineSettings())) {
        unreadable_.add(board, byte);
        ++board.updateReport().unreadableBytes;
        return;
    }
    unreadable_.flush(board);
    record_.push_back(byte);
    // Tested from the first byte on, so the length byte has to be the record's first. The size
    // grows by one each time and meets the total exactly once.
    if (record_.size() == static_cast<size_t>(record_[update::posLength] + update::overhead)) {
        takeRecord(board, true);
    }
}

void UpdateMode::lineIdle(BoardModel& board) {
    unreadable_.flush(board);
    // What is left is a record that broke off. It is answered as rejected and cleared, or its
    // bytes would stand in front of the next record.
    if (!record_.empty()) {
        takeRecord(board, false);
    }
    // An opening line that arrives before the line goes quiet clears the flag again, and the board
    // stays in its update.
    if (ended_) {
        // The PC has sent its end record and gone quiet: the board runs its firmware again.
        startCommandMode(board);
    }
}

void UpdateMode::takeRecord(BoardModel& board, bool complete) {
    UpdateReport& report = board.updateReport();
    if (open_ && complete && isOpeningLine(record_)) {
        // A transfer begun again: its opening line is line 0 again, for the faults too.
        line_ = 0;
        sendings_ = 0;
        nextLine_ = false;
    }
    if (nextLine_) {
        ++line_;
        sendings_ = 0;
        nextLine_ = false;
    }
    // Incomplete and damaged sendings count too, so reject-once no longer strikes if the first
    // sending of its line was already bad.
    ++sendings_;
    report.dataLine = line_;
    board.logEvent(LineEvent::Kind::Received, record_);

    bool accepted = false;
    if (!complete) {
        board.note(lineText(line_) + " incomplete: " + std::to_string(record_.size()) + " of " +
                   std::to_string(record_[update::posLength] + update::overhead) + " bytes");
    } else if (!checksumGood(record_)) {
        board.note(lineText(line_) + " checksum wrong");
    } else if (board.hasFault(UpdateFault::RejectAlways, line_)) {
        board.note(lineText(line_) + " rejected (reject-always)");
    } else if (board.hasFault(UpdateFault::RejectOnce, line_) && sendings_ == 1) {
        board.note(lineText(line_) + " rejected (reject-once)");
    } else {
        accepted = apply(board);
    }

    if (accepted) {
        // Added after apply, which needs the count without the current record: an opening line
        // sets it to 0 there, and a closing line is compared there.
        count_ += static_cast<uint32_t>(record_.size());
        ++report.acceptedRecords;
        report.byteCount = count_;
        // A rejected line comes again and keeps its number.
        nextLine_ = open_;
    } else {
        ++report.rejectedRecords;
    }
    // Must come before the record is cleared, as the ring answer is made from its bytes.
    answer(board, accepted);
    record_.clear();
}

// Called only for a complete record with a good checksum, so the header and `length` data bytes
// are there. Returns false only for data beyond the memory.
bool UpdateMode::apply(BoardModel& board) {
    UpdateReport& report = board.updateReport();
    const int length = record_[update::posLength];
    const uint8_t type = record_[update::posType];
    const uint8_t* data = record_.data() + update::posData;
    const uint16_t address = word(record_[update::posAddressHigh], record_[update::posAddressLow]);

    if (type == update::typeData) {
        // 64 bits, because base plus address can reach 0xFFFFFFFF, and adding the length would
        // wrap to a small number and pass the check. A record that ends exactly at the memory's
        // size is still taken.
        const uint64_t start = uint64_t{base_} + address;
        if (start + length > update::memorySize) {
            board.note(lineText(line_) + " beyond the memory of " +
                       std::to_string(update::memorySize) + " bytes");
            return false;
        }
        memory_.write(start, data, static_cast<size_t>(length));
    } else if (type == update::typeEnd && length == 0) {
        board.storeImage(memory_);
        ++report.storedImages;
        ended_ = true;
        board.note("stored " + std::to_string(memory_.size()) + " bytes");
    } else if (type == update::typeSegment && length == 2) {
        // A segment of 0x1000 gives base 0x10000, as does 0x0001 in a linear record below. Both
        // replace the base, so the later one holds.
        base_ = uint32_t{word(data[0], data[1])} << 4;
    } else if (type == update::typeLinear && length == 2) {
        base_ = uint32_t{word(data[0], data[1])} << 16;
    } else if (type == update::typeSafety && length == update::safetyLength) {
        const uint32_t value = safetyValue(data);
        // Before a transfer is open, a safety line with any value opens it; afterwards only the
        // opening length does, and other values close.
        if (!open_ || value == static_cast<uint32_t>(update::openingLength)) {
            // The opening line: the count starts with its own bytes (added by the caller). A
            // transfer begun again after one that broke off (the PC gave up on an answer, the
            // board stayed in its update) starts afresh: the count, the lines, the image.
            open_ = true;
            report.opened = true;
            count_ = 0;
            line_ = 0;
            base_ = 0;
            memory_ = FlashImage();
            ended_ = false;
        } else {
            // The closing line counts everything up to here, itself and the end record
            // still to come.
            const uint32_t expected = count_ + update::safetyLineBytes + update::overhead;
            // With one 16-byte data record between, two safety lines, that record and an empty end
            // record are expected: 2 * safetyLineBytes + 16 + 2 * overhead. A mismatch is only
            // reported; the line is accepted all the same.
            ++report.closingLines;
            report.closingLength = value;
            report.closingExpected = expected;
            report.closingMatched = value == expected;
            board.note(value == expected ? "closing length " + std::to_string(value) + " matches"
                                         : "closing length " + std::to_string(value) +
                                               ", counted " + std::to_string(expected));
        }
    }
    // Other record types (start addresses) are taken and change nothing.
    return true;
}

void UpdateMode::answer(BoardModel& board, bool accepted) {
    // Only the answer is left out: the record has already been applied and counted.
    if (board.pastLine(UpdateFault::SilentAfter, line_)) {
        ++board.updateReport().silentRecords;
        return;
    }
    std::vector<uint8_t> bytes;
    if (ack_ == UpdateAck::Addressed) {
        bytes.push_back(accepted ? update::ackAccepted : update::ackRejected);
    } else {
        bytes = record_;
        // A record that broke off before its type byte has no place for the mark and is echoed as
        // it came.
        if (!accepted && bytes.size() > static_cast<size_t>(update::posType)) {
            bytes[update::posType] = update::echoRejected;
        }
        // The size test keeps resize from lengthening a shorter echo with zero bytes.
        if (board.hasFault(UpdateFault::EchoShort) && bytes.size() > update::echoShortLength) {
            bytes.resize(update::echoShortLength);
        }
    }
    board.sendAnswer(std::move(bytes));
}

} // namespace kestavon::sim
