/*
 * Plays the bootstrap dialogue as a chain of phases that only moves forward, from the zero byte
 * through both loaders to the main file. Bytes gather in one buffer per phase, and a length taken
 * from the received data decides when the secondary loader or a record is complete. Complete
 * records go through takeLine() for checking and answering and apply() for their effect on the
 * flash image. The end record hands the image to the board, and the next quiet line then returns
 * to command mode. In the stopped phase bytes are swallowed without answer or log entry.
 */
#include "BootstrapMode.h"

#include "CommandMode.h"
#include "UpdateMode.h"

#include <memory>
#include <numeric>
#include <string>

namespace kestavon::sim {

namespace {

constexpr FaultName bootstrapFaultNames[] = {
    {"boot-wrong-id", "Kennung 0xA5 statt 0xD5"},
    {"boot-silent", "keine Antwort auf das Nullbyte"},
    {"boot-no-echo", "kein Echo ab Lader-Byte N", true},
    {"boot-wrong-echo", "falsches Echo auf Lader-Byte N", true},
    {"boot-no-start", "kein Startbyte nach dem Lader"},
    {"boot-wrong-start", "Startbyte 0xCD statt 0xCC"},
    {"boot-refuse", "Zeile N der Hauptdatei mit 0x00 ablehnen", true},
    {"boot-no-answer", "keine Antwort auf Zeile N der Hauptdatei", true},
};
// Counts only: NoAnswer is 7, so 8 names are needed. Two swapped entries would still compile, so
// keep the names in the order of the enum.
static_assert(std::size(bootstrapFaultNames) == static_cast<size_t>(BootstrapFault::NoAnswer) + 1);

std::string lineText(int line) {
    return "main line " + std::to_string(line);
}

} // namespace

const FaultTable bootstrapFaults = {
    "Fehler im Bootstrap-Modus (N: Index des Lader-Bytes ab 0, oder Zeile der Hauptdatei\n"
    "ab 1):",
    bootstrapFaultNames};

void startBootstrap(BoardModel& board) {
    board.note("bootstrap");
    board.enterMode(std::make_unique<BootstrapMode>());
}

bool BootstrapMode::readable(const LineSettings& settings) {
    return settings.baudRate == boot::baudRate && settings.dataBits == 8 &&
           settings.stopBits == 1 && settings.parity == 'n';
}

void BootstrapMode::receive(BoardModel& board, uint8_t byte) {
    // Checked for each byte, as the PC may change its port settings midway. Unreadable bytes leave
    // the phase and the half-received data as they are.
    if (!readable(board.lineSettings())) {
        unreadable_.add(board, byte);
        return;
    }
    // Logs the unreadable run before anything this byte causes, which keeps the log in order of
    // arrival.
    unreadable_.flush(board);
    switch (phase_) {
    case Phase::WaitZero:
        if (byte != boot::zeroByte) {
            board.logEvent(LineEvent::Kind::Unframed, {byte});
            return;
        }
        board.logEvent(LineEvent::Kind::Received, {byte});
        phase_ = Phase::Primary;
        primary_.clear();
        if (board.hasFault(BootstrapFault::Silent)) {
            board.note("zero byte not answered (boot-silent)");
            phase_ = Phase::Stopped;
        } else {
            board.send({board.hasFault(BootstrapFault::WrongId) ? boot::wrongIdentification
                                                                : boot::identification});
        }
        return;
    case Phase::Primary: {
        primary_.push_back(byte);
        if (primary_.size() < static_cast<size_t>(boot::primaryLength)) {
            return;
        }
        board.logEvent(LineEvent::Kind::Received, primary_);
        // Low byte first: 0x34 then 0x12 gives 0x1234. Record addresses in apply() come high byte
        // first.
        const auto last =
            static_cast<uint16_t>(primary_[boot::posLastLow] | (primary_[boot::posLastHigh] << 8));
        // Keeps the subtraction below from going negative, which as a size_t would be a huge
        // length that never fills.
        if (last < boot::loadStart) {
            board.note("primary loader ends below the first load address");
            phase_ = Phase::Stopped;
            return;
        }
        // The last address is itself loaded, hence the + 1: if it equals loadStart, the loader is
        // one byte long.
        secondaryLength_ = static_cast<size_t>(last - boot::loadStart) + 1;
        secondary_.clear();
        phase_ = Phase::Secondary;
        board.note("primary loader: secondary loader of " + std::to_string(secondaryLength_) +
                   " bytes");
        return;
    }
    case Phase::Secondary: {
        // Taken before the byte is appended, so the first byte has index 0, as the faults count
        // it.
        const int index = static_cast<int>(secondary_.size());
        secondary_.push_back(byte);
        if (board.hasFault(BootstrapFault::NoEcho, index)) {
            board.note("loader byte " + std::to_string(index) + " not echoed (boot-no-echo)");
            phase_ = Phase::Stopped;
            return;
        }
        const bool wrong = board.hasFault(BootstrapFault::WrongEcho, index);
        // The cast wraps, so a spoiled echo of 0xFF is 0x00. Only the echo is wrong: the true byte
        // is kept and the phase goes on.
        board.send({static_cast<uint8_t>(wrong ? byte + 1 : byte)});
        if (secondary_.size() < secondaryLength_) {
            return;
        }
        board.logEvent(LineEvent::Kind::Received, secondary_);
        board.note("secondary loader started");
        phase_ = Phase::Main;
        line_ = 0;
        base_ = 0;
        memory_ = {};
        // The last loader byte has been echoed by now, so the start byte follows that echo.
        // Without it the phase is still Main, and records are taken and answered all the same.
        if (!board.hasFault(BootstrapFault::NoStart)) {
            board.send({board.hasFault(BootstrapFault::WrongStart) ? boot::wrongStartByte
                                                                   : boot::startByte});
        }
        return;
    }
    case Phase::Main:
        record_.push_back(byte);
        // No separator marks the end of a record; its own length byte does. After a wrong length
        // the following bytes are cut in the wrong places until lineIdle() drops the partial
        // record.
        if (record_.size() == static_cast<size_t>(record_[update::posLength] + update::overhead)) {
            takeLine(board);
        }
        return;
    case Phase::Stopped:
        return;
    }
}

void BootstrapMode::lineIdle(BoardModel& board) {
    unreadable_.flush(board);
    // Only a partial main-file record is given up; a pause within either loader loses nothing.
    // line_ stays unchanged, so the next complete record gets the number noted here.
    if (phase_ == Phase::Main && !record_.empty()) {
        board.logEvent(LineEvent::Kind::Received, record_);
        board.note(lineText(line_ + 1) + " incomplete: " + std::to_string(record_.size()) +
                   " bytes");
        record_.clear();
    }
    if (ended_) {
        // The image is in the flash and the PC has gone quiet: the board is reset and runs
        // its firmware again.
        startCommandMode(board);
    }
}

void BootstrapMode::takeLine(BoardModel& board) {
    ++line_;
    board.logEvent(LineEvent::Kind::Received, record_);
    uint8_t reply = boot::refuseWrite;
    // The sum includes the checksum byte, so a good record comes to a multiple of 256: 00 00 00 01
    // FF adds up to 256.
    if (std::accumulate(record_.begin(), record_.end(), 0u) % 256 != 0) {
        board.note(lineText(line_) + " checksum wrong");
        reply = boot::refuseChecksum;
    } else if (board.hasFault(BootstrapFault::RefuseLine, line_)) {
        board.note(lineText(line_) + " refused (boot-refuse)");
    } else {
        reply = apply(board);
    }
    record_.clear();
    // Drops only the answer. The record has already taken effect, so a repetition by the PC is
    // applied a second time.
    if (board.hasFault(BootstrapFault::NoAnswer, line_)) {
        board.note(lineText(line_) + " not answered (boot-no-answer)");
        return;
    }
    board.sendAnswer({reply});
}

uint8_t BootstrapMode::apply(BoardModel& board) {
    const int length = record_[update::posLength];
    const uint8_t type = record_[update::posType];
    const uint8_t* data = record_.data() + update::posData;
    const auto address = static_cast<uint16_t>((record_[update::posAddressHigh] << 8) |
                                               record_[update::posAddressLow]);
    // Reads two data bytes whatever the record's length, so call it only once the length is known
    // to be 2.
    const auto word = [&] { return static_cast<uint32_t>((data[0] << 8) | data[1]); };
    switch (type) {
    case update::typeData: {
        // 64 bits wide so that the range check cannot wrap: base 0xFFFF0000, address 0xFFFF and
        // length 16 would come to 15 in 32 bits. A record may end exactly at memorySize; one that
        // goes beyond is refused whole.
        const uint64_t start = uint64_t{base_} + address;
        if (start + length > update::memorySize) {
            board.note(lineText(line_) + " beyond the flash");
            return boot::refuseWrite;
        }
        memory_.write(start, data, static_cast<size_t>(length));
        return boot::answerData;
    }
    case update::typeEnd:
        board.storeImage(memory_);
        board.note("stored " + std::to_string(memory_.size()) + " bytes");
        // The mode stays until the line goes quiet, so the answer to this record still goes out
        // from here.
        ended_ = true;
        return boot::answerEnd;
    case update::typeSegment:
    case update::typeLinear:
        if (length != 2) {
            return boot::refuseType;
        }
        // Replaces the earlier base rather than adding to it. Segment 0x1000 and linear 0x0001
        // both give 0x10000.
        base_ = type == update::typeSegment ? word() << 4 : word() << 16;
        return boot::answerAddress;
    case update::typeStartSegment:
    case update::typeStartLinear:
        return boot::answerOther;
    default:
        board.note(lineText(line_) + " of unknown type");
        return boot::refuseType;
    }
}

} // namespace kestavon::sim
