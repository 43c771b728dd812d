// Bytes the frame log takes in runs rather than one entry a byte: the PC's bytes that form
// no frame or come at a rate the board cannot read, or the bytes of a transfer that has no
// frames. A run is logged once it is full, or when the mode flushes it (a frame begins, the
// line goes quiet).
#pragma once

#include "BoardModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestavon::sim {

class ByteRun {
public:
    static constexpr size_t defaultLength = 32;

    explicit ByteRun(LineEvent::Kind kind = LineEvent::Kind::Unframed,
                     size_t length = defaultLength)
        : kind_(kind), length_(length) {}

    // One more byte; a full run goes to the log.
    void add(BoardModel& board, uint8_t byte) {
        bytes_.push_back(byte);
        if (bytes_.size() >= length_) {
            flush(board);
        }
    }
    // Bytes that join the run without logging it, however long it grows.
    template <typename Iterator> void hold(Iterator first, Iterator last) {
        bytes_.insert(bytes_.end(), first, last);
    }
    void flush(BoardModel& board) {
        if (!bytes_.empty()) {
            board.logEvent(kind_, std::move(bytes_));
            bytes_.clear();
        }
    }
    bool empty() const { return bytes_.empty(); }

private:
    LineEvent::Kind kind_;
    size_t length_;
    std::vector<uint8_t> bytes_;
};

} // namespace kestavon::sim
