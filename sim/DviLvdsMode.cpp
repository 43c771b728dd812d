#include "DviLvdsMode.h"

#include <numeric>
#include <string>

namespace kestavon::sim {

namespace {
// Bytes outside a record are logged in runs of at most this many.
constexpr size_t unframedRunLength = 32;

std::string recordText(int number) {
    return "record " + std::to_string(number);
}
} // namespace

void startDviLvds(BoardModel& board) {
    board.note("dvi records");
    board.enterMode(std::make_unique<DviLvdsMode>());
}

bool DviLvdsMode::readable(const LineSettings& settings) {
    return settings.baudRate == 9600 && settings.dataBits == 8 && settings.stopBits == 1 &&
           settings.parity == 'n';
}

void DviLvdsMode::receive(BoardModel& board, uint8_t byte) {
    if (!readable(board.lineSettings()) || (record_.empty() && byte != dvilvds::recordMark)) {
        unframed_.push_back(byte);
        if (unframed_.size() >= unframedRunLength) {
            flushUnframed(board);
        }
        return;
    }
    flushUnframed(board);
    record_.push_back(byte);
    if (record_.size() == static_cast<size_t>(dvilvds::recordLength)) {
        takeRecord(board);
    }
}

void DviLvdsMode::takeRecord(BoardModel& board) {
    const int number = ++recordNumber_;
    board.logEvent(LineEvent::Kind::Received, record_);
    const unsigned sum = std::accumulate(record_.begin(), record_.end(), 0u);
    const size_t address =
        (size_t{record_[dvilvds::posAddressHigh]} << 8) | record_[dvilvds::posAddressLow];

    std::vector<uint8_t> answer{dvilvds::ack};
    if (sum % 256 != dvilvds::checkBase) {
        board.note(recordText(number) + " check byte wrong");
        answer = {dvilvds::nak};
    } else if (address + dvilvds::dataLength > dvilvds::memorySize) {
        board.note(recordText(number) + " beyond the memory");
        answer = {dvilvds::nak};
    } else if (board.hasFault(Fault::NakRecord, number)) {
        board.note(recordText(number) + " rejected (nak)");
        answer = {dvilvds::nak};
    } else {
        const auto data = record_.begin() + dvilvds::posData;
        std::copy(data, data + dvilvds::dataLength,
                  memory_.begin() + static_cast<std::ptrdiff_t>(address));
        written_ = true;
    }
    record_.clear();

    if (board.hasFault(Fault::NoAnswer, number)) {
        return;
    }
    if (board.hasFault(Fault::TwoAnswers, number)) {
        answer = {dvilvds::ack, dvilvds::ack};
    } else if (board.hasFault(Fault::OtherAnswer, number)) {
        answer = {dvilvds::otherAnswer};
    }
    board.send(std::move(answer));
}

void DviLvdsMode::lineIdle(BoardModel& board) {
    if (!record_.empty()) {
        board.note(recordText(recordNumber_ + 1) +
                   " incomplete: " + std::to_string(record_.size()) + " of 12 bytes");
        unframed_.insert(unframed_.end(), record_.begin(), record_.end());
        record_.clear();
    }
    flushUnframed(board);
    // The next record starts a new transfer, counted from 1 again.
    recordNumber_ = 0;
    if (written_) {
        written_ = false;
        board.storeImage(memory_);
        board.note("dvi stored " + std::to_string(memory_.size()) + " bytes");
    }
}

void DviLvdsMode::flushUnframed(BoardModel& board) {
    if (!unframed_.empty()) {
        board.logEvent(LineEvent::Kind::Unframed, std::move(unframed_));
        unframed_.clear();
    }
}

} // namespace kestavon::sim
