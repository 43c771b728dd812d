/*
 * Builds and checks the fixed-length frames exchanged with the board. Requests and replies share
 * one builder and differ in their first end byte alone; the same checksum function serves building
 * and checking.
 */
#include "CommandFrame.h"

namespace kestavon {

// Start and end bytes stay out of the sum, which wraps at 256. Device 1 with command 0x208B and
// value 0 gives 0x01 + 0x8B + 0x20 = 0xAC.
uint8_t frameChecksum(const Frame& f) {
    uint8_t sum = 0;
    for (int i = frame::posDevice; i <= frame::posValueHigh; ++i) {
        sum = static_cast<uint8_t>(sum + f[i]);
    }
    return sum;
}

static Frame buildFrame(uint8_t zekoNo, int32_t cmdItem, int32_t value, uint8_t end0) {
    Frame f{};
    f[0] = frame::start0;
    f[1] = frame::start1;
    f[frame::posDevice] = zekoNo;
    f[frame::posCommandLow] = static_cast<uint8_t>(cmdItem & 0xFF);
    f[frame::posCommandHigh] = static_cast<uint8_t>((cmdItem / 256) & 0xFF);
    f[frame::posValueLow] = static_cast<uint8_t>(value & 0xFF);
    // The mask comes before the division so that a negative value keeps its two's complement
    // bytes: -2 becomes 0xFFFE, sent as FE FF.
    f[frame::posValueHigh] = static_cast<uint8_t>((value & 0xFFFF) / 256);
    // Must follow the device, command and value bytes, since it sums them from the frame.
    f[frame::posChecksum] = frameChecksum(f);
    f[frame::posEnd0] = end0;
    f[frame::posEnd1] = frame::end1;
    return f;
}

Frame buildRequest(uint8_t zekoNo, int32_t cmdItem, int32_t value) {
    return buildFrame(zekoNo, cmdItem, value, frame::requestEnd0);
}

Frame buildReply(uint8_t zekoNo, uint16_t cmdItem, uint16_t value) {
    return buildFrame(zekoNo, cmdItem, value, frame::replyEnd0);
}

// Each test sets its own bit independently of the others, so the result shows which parts of a bad
// reply were right. The surplus bit is not set here.
int16_t checkReply(const Frame& reply, const Frame& request) {
    int16_t bits = 0;
    if (reply[0] == frame::start0 && reply[1] == frame::start1) {
        bits |= status::startBytes;
    }
    const uint8_t high = reply[frame::posCommandHigh];
    const bool echoed = reply[frame::posCommandLow] == request[frame::posCommandLow] &&
                        high == request[frame::posCommandHigh];
    // In the wildcard range the command's low byte is not compared either.
    if (echoed || (high >= frame::echoWildcardLow && high <= frame::echoWildcardHigh)) {
        bits |= status::commandEcho;
    }
    if (reply[frame::posChecksum] == frameChecksum(reply)) {
        bits |= status::checksum;
    }
    if (reply[frame::posEnd0] == frame::replyEnd0 && reply[frame::posEnd1] == frame::end1) {
        bits |= status::endBytes;
    }
    return bits;
}

int32_t replyValue(const Frame& reply) {
    return reply[frame::posValueHigh] * 256 + reply[frame::posValueLow];
}

} // namespace kestavon
