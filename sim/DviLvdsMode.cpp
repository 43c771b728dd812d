/*
 * Collects bytes into fixed-length records, checks and answers them, and keeps the accepted data
 * in a memory image. receive() fills record_ and hands it to takeRecord() once it is full;
 * takeRecord() judges it, copies its data and sends the answer. lineIdle() ends the transfer: it
 * drops a cut-off record, restarts the count and stores the image if data went into it.
 */
#include "DviLvdsMode.h"

#include <numeric>
#include <string>

namespace kestavon::sim {

namespace {

constexpr FaultName dviLvdsFaultNames[] = {
    {"nak", "Datensatz N mit F5 abweisen", true},
    {"no-answer", "auf Datensatz N nicht antworten", true},
    {"two-answers", "Datensatz N mit FA FA quittieren", true},
    {"other-answer", "Datensatz N mit 00 beantworten", true},
};
// faultEntry() indexes this table by the enum's value, so a new fault needs its entry at the same
// position. This checks the number of entries, not their order.
static_assert(std::size(dviLvdsFaultNames) == static_cast<size_t>(DviLvdsFault::OtherAnswer) + 1);

std::string recordText(int number) {
    return "record " + std::to_string(number);
}
} // namespace

// Like the echo's, counted from 1 again after the line was quiet (a new transfer).
const FaultTable dviLvdsFaults = {
    "Fehler der DVI/LVDS-Quittungen (N: Nummer des Datensatzes, ab 1):", dviLvdsFaultNames};

void startDviLvds(BoardModel& board) {
    board.note("dvi records");
    board.enterMode(std::make_unique<DviLvdsMode>());
}

bool DviLvdsMode::readable(const LineSettings& settings) {
    return settings.baudRate == 9600 && settings.dataBits == 8 && settings.stopBits == 1 &&
           settings.parity == 'n';
}

void DviLvdsMode::receive(BoardModel& board, uint8_t byte) {
    // The mark counts as a start only while no record is open; inside a record the same value is
    // plain data. After a lost byte the record therefore takes in bytes of the next one, until it
    // is full or the line goes quiet.
    if (!readable(board.lineSettings()) || (record_.empty() && byte != dvi::recordMark)) {
        unframed_.add(board, byte);
        return;
    }
    unframed_.flush(board);
    record_.push_back(byte);
    if (record_.size() == static_cast<size_t>(dvi::recordLength)) {
        takeRecord(board);
    }
}

void DviLvdsMode::takeRecord(BoardModel& board) {
    // Rejected records count too, so a fault's N is the position among all complete records of the
    // transfer.
    const int number = ++recordNumber_;
    board.logEvent(LineEvent::Kind::Received, record_);
    const unsigned sum = std::accumulate(record_.begin(), record_.end(), 0u);
    // The high byte comes first: 12 34 (hex) gives address 0x1234.
    const size_t address =
        (size_t{record_[dvi::posAddressHigh]} << 8) | record_[dvi::posAddressLow];

    // The first check that fails decides the answer, so the nak fault hits just records that are
    // otherwise good. With eight data bytes and 32768 bytes of memory, address 32760 is the last
    // one accepted.
    std::vector<uint8_t> answer{dvi::ack};
    if (sum % 256 != dvi::checkBase) {
        board.note(recordText(number) + " check byte wrong");
        answer = {dvi::nak};
    } else if (address + dvi::dataLength > dvi::memorySize) {
        board.note(recordText(number) + " beyond the memory");
        answer = {dvi::nak};
    } else if (board.hasFault(DviLvdsFault::NakRecord, number)) {
        board.note(recordText(number) + " rejected (nak)");
        answer = {dvi::nak};
    } else {
        const auto data = record_.begin() + dvi::posData;
        std::copy(data, data + dvi::dataLength,
                  memory_.begin() + static_cast<std::ptrdiff_t>(address));
        written_ = true;
    }
    // Cleared before the faults are looked at, so that the next record starts afresh even when
    // this one gets no answer.
    record_.clear();

    // These faults change the answer alone: data copied above stays in memory, and a record
    // refused above can still be answered with two acks.
    if (board.hasFault(DviLvdsFault::NoAnswer, number)) {
        return;
    }
    if (board.hasFault(DviLvdsFault::TwoAnswers, number)) {
        answer = {dvi::ack, dvi::ack};
    } else if (board.hasFault(DviLvdsFault::OtherAnswer, number)) {
        answer = {dvilvds::otherAnswer};
    }
    board.sendAnswer(std::move(answer));
}

void DviLvdsMode::lineIdle(BoardModel& board) {
    if (!record_.empty()) {
        // recordNumber_ counts complete records, so the cut-off one is the next number.
        board.note(recordText(recordNumber_ + 1) +
                   " incomplete: " + std::to_string(record_.size()) + " of 12 bytes");
        unframed_.hold(record_.begin(), record_.end());
        record_.clear();
    }
    unframed_.flush(board);
    // The next record starts a new transfer, counted from 1 again.
    recordNumber_ = 0;
    // Not set by rejected records, so a transfer without one good record stores nothing. memory_
    // is not erased here: a later transfer in the same mode writes over the earlier data, and the
    // whole memory is stored again.
    if (written_) {
        written_ = false;
        board.storeImage(FlashImage(memory_));
        board.note("dvi stored " + std::to_string(memory_.size()) + " bytes");
    }
}

} // namespace kestavon::sim
