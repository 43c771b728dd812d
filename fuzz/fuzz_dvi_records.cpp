// zeko-sim's board in DVI/LVDS mode reads whatever bytes a program sends it, byte by byte, with
// the line going quiet now and then and the record faults the input names. Every record
// taken gets at most one answer of FA, F5, FA FA or 00; without faults FA exactly for a record
// whose bytes sum to FF and whose data fits the memory, F5 otherwise; what the board stores
// when the line goes quiet is its whole memory holding the data of every record it took.
#include "BoardInput.h"
#include "BoardModel.h"
#include "DviLvdsMode.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <numeric>

using namespace kestavon;
using namespace kestavon::sim;

namespace {
bool goodRecord(const std::vector<uint8_t>& record) {
    const size_t address = (size_t{record[dvi::posAddressHigh]} << 8) | record[dvi::posAddressLow];
    return std::accumulate(record.begin(), record.end(), 0u) % 256 == dvi::checkBase &&
           address + dvi::dataLength <= dvi::memorySize;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    // Byte 0: the line settings. Bytes 1 to 4: the record of nak, no answer, two answers,
    // other answer (FF: none). Byte 5: quiet line every N bytes.
    BoardModel board(1);
    const LineSettings settings = fuzz::lineSettingsOf(data[0]);
    board.setLineSettings(settings);
    startDviLvds(board);
    const bool faults = fuzz::setLineFaults(board,
                                            {DviLvdsFault::NakRecord, DviLvdsFault::NoAnswer,
                                             DviLvdsFault::TwoAnswers, DviLvdsFault::OtherAnswer},
                                            data + 1);
    const size_t idleEvery = data[5];

    // What the board's memory must hold; one buffer for the run, erased for each input.
    static std::vector<uint8_t> memory(dvi::memorySize);
    std::fill(memory.begin(), memory.end(), dvi::erased);
    bool written = false;
    int stores = 0;
    for (size_t i = 6; i < size; ++i) {
        board.receive(data[i]);
        const bool last = i + 1 == size;
        const bool idle = last || (idleEvery != 0 && (i - 6) % idleEvery == idleEvery - 1);
        if (idle) {
            board.lineIdle();
        }
        std::vector<uint8_t> record;
        int answers = 0;
        for (const LineEvent& e : board.takeEvents()) {
            if (e.kind == LineEvent::Kind::Received) {
                FUZZ_CHECK(DviLvdsMode::readable(settings));
                FUZZ_CHECK(e.bytes.size() == static_cast<size_t>(dvi::recordLength));
                FUZZ_CHECK(e.bytes[0] == dvi::recordMark);
                FUZZ_CHECK(record.empty()); // one record per byte at most
                record = e.bytes;
            } else if (e.kind == LineEvent::Kind::Sent) {
                ++answers;
                const std::vector<uint8_t>& a = e.bytes;
                FUZZ_CHECK(a == std::vector<uint8_t>{dvi::ack} ||
                           a == std::vector<uint8_t>{dvi::nak} ||
                           a == (std::vector<uint8_t>{dvi::ack, dvi::ack}) ||
                           a == std::vector<uint8_t>{dvilvds::otherAnswer});
                if (!faults) {
                    FUZZ_CHECK(!record.empty());
                    FUZZ_CHECK(a[0] == (goodRecord(record) ? dvi::ack : dvi::nak));
                }
            }
        }
        FUZZ_CHECK(answers <= (record.empty() ? 0 : 1));
        if (!record.empty() && goodRecord(record) && !board.hasFault(DviLvdsFault::NakRecord)) {
            const size_t address =
                (size_t{record[dvi::posAddressHigh]} << 8) | record[dvi::posAddressLow];
            std::copy(record.begin() + dvi::posData,
                      record.begin() + dvi::posData + dvi::dataLength,
                      memory.begin() + static_cast<std::ptrdiff_t>(address));
            written = true;
        }
        if (idle && written) {
            ++stores;
            written = false;
            if (!board.hasFault(DviLvdsFault::NakRecord)) {
                FUZZ_CHECK(board.storedImage() == memory);
            }
        }
        board.takeOutput();
    }
    if (!board.hasFault(DviLvdsFault::NakRecord)) {
        FUZZ_CHECK(board.storeCount() == stores);
    }
    return 0;
}
