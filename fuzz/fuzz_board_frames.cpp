// zeko-sim's board in command mode reads whatever a program sends it, byte by byte, with the
// line going quiet now and then. Without faults every reply is a whole, correct reply frame
// from this board, and never more replies than frames received. A start command hands the
// line to the update mode, which then reads the rest at the update rate.
#include "BoardModel.h"
#include "CommandMode.h"
#include "FuzzCheck.h"
#include "UpdateMode.h"

using namespace kestavon;
using namespace kestavon::sim;

namespace {
// The faults that spoil a reply frame, one bit of the second input byte each.
constexpr CommandFault replyFaults[] = {CommandFault::Silent,      CommandFault::ShortReply,
                                        CommandFault::BadChecksum, CommandFault::BadStart,
                                        CommandFault::BadEnd,      CommandFault::NoEcho,
                                        CommandFault::Surplus,     CommandFault::LongReply};

bool isReplyFrom(const std::vector<uint8_t>& bytes, uint8_t zekoNo) {
    if (bytes.size() != static_cast<size_t>(frameLength)) {
        return false;
    }
    Frame f{};
    std::copy(bytes.begin(), bytes.end(), f.begin());
    return f[0] == frame::start0 && f[1] == frame::start1 && f[frame::posDevice] == zekoNo &&
           f[frame::posChecksum] == frameChecksum(f) && f[frame::posEnd0] == frame::replyEnd0 &&
           f[frame::posEnd1] == frame::end1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    BoardModel board(data[0]);
    bool faults = false;
    for (size_t i = 0; i < std::size(replyFaults); ++i) {
        if (data[1] & (1u << i)) {
            board.setFault(replyFaults[i]);
            faults = true;
        }
    }
    const size_t idleEvery = data[2]; // 0: the line never goes quiet
    board.setLineSettings(LineSettings::parse(QStringLiteral("9600,e,8,1")));

    int framesReceived = 0;
    int replies = 0;
    for (size_t i = 3; i < size; ++i) {
        const bool commandMode = std::string_view(board.modeName()) == "command";
        board.receive(data[i]);
        if (idleEvery != 0 && (i - 3) % idleEvery == idleEvery - 1) {
            board.lineIdle();
        }
        if (commandMode && std::string_view(board.modeName()) == "update") {
            // The program reopens its port at the update rate the start command named.
            const int32_t rate = board.lastUpdate().baudRate;
            FUZZ_CHECK(rate > 0);
            board.setLineSettings(
                LineSettings::parse(QStringLiteral("%1,e,8,1").arg(QString::number(rate))));
        }
        for (const LineEvent& e : board.takeEvents()) {
            if (!commandMode) {
                continue;
            }
            if (e.kind == LineEvent::Kind::Received) {
                FUZZ_CHECK(e.bytes.size() == static_cast<size_t>(frameLength));
                ++framesReceived;
            } else if (e.kind == LineEvent::Kind::Sent && !faults) {
                FUZZ_CHECK(isReplyFrom(e.bytes, board.zekoNo()));
                ++replies;
            }
        }
        board.takeOutput();
        FUZZ_CHECK(replies <= framesReceived);
    }
    return 0;
}
