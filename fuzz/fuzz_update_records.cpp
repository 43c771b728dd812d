// zeko-sim's board in update mode reads whatever records a program sends it, byte by byte,
// with the line going quiet now and then and the update faults the input names. Every
// record taken is answered as the acknowledgement mode says (one FF or FE byte, or the
// record echoed with FF as its type when rejected), each record is counted once, and the
// stored image never exceeds the board's memory.
#include "BoardInput.h"
#include "BoardModel.h"
#include "FuzzCheck.h"
#include "UpdateMode.h"

using namespace kestavon;
using namespace kestavon::sim;

namespace {
constexpr int32_t rates[] = {9600, 19200, 38400, 115200};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    // Byte 0: ring or addressed, answer-twice, echo-short, the rate. Bytes 1 to 3: the line of
    // reject-once, reject-always, silent-after (FF: none). Byte 4: quiet line every N bytes.
    const bool ring = data[0] & 1;
    const bool twice = data[0] & 2;
    const bool echoShort = data[0] & 4;
    const int32_t rate = rates[(data[0] >> 3) & 3];
    BoardModel board(1);
    board.setLineSettings(
        LineSettings::parse(QStringLiteral("%1,e,8,1").arg(QString::number(rate))));
    startUpdate(board, rate, ring ? UpdateAck::Ring : UpdateAck::Addressed);
    board.setFault(UpdateFault::AnswerTwice, twice);
    board.setFault(UpdateFault::EchoShort, echoShort);
    fuzz::setLineFaults(
        board, {UpdateFault::RejectOnce, UpdateFault::RejectAlways, UpdateFault::SilentAfter},
        data + 1);
    const size_t idleEvery = data[4];

    int received = 0;
    std::vector<uint8_t> lastRecord;
    for (size_t i = 5; i < size && std::string_view(board.modeName()) == "update"; ++i) {
        board.receive(data[i]);
        if (idleEvery != 0 && (i - 5) % idleEvery == idleEvery - 1) {
            board.lineIdle();
        }
        for (const LineEvent& e : board.takeEvents()) {
            if (e.kind == LineEvent::Kind::Received) {
                FUZZ_CHECK(!e.bytes.empty());
                FUZZ_CHECK(e.bytes.size() <=
                           static_cast<size_t>(e.bytes[0] + sim::update::overhead));
                lastRecord = e.bytes;
                ++received;
            } else if (e.kind == LineEvent::Kind::Sent && !twice) {
                if (!ring) {
                    FUZZ_CHECK(e.bytes.size() == 1);
                    FUZZ_CHECK(e.bytes[0] == sim::update::ackAccepted ||
                               e.bytes[0] == sim::update::ackRejected);
                } else if (!echoShort) {
                    FUZZ_CHECK(e.bytes.size() == lastRecord.size());
                    for (size_t k = 0; k < e.bytes.size(); ++k) {
                        FUZZ_CHECK(e.bytes[k] == lastRecord[k] ||
                                   (k == static_cast<size_t>(sim::update::posType) &&
                                    e.bytes[k] == sim::update::echoRejected));
                    }
                }
            }
        }
        board.takeOutput();
    }
    const UpdateReport& report = board.lastUpdate();
    FUZZ_CHECK(report.acceptedRecords + report.rejectedRecords == received);
    FUZZ_CHECK(board.storedImageSize() <= sim::update::memorySize);
    return 0;
}
