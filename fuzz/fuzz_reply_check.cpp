// The command link's reply check: one exchange whose board answers with the input's bytes.
// The request on the wire is the frame for the device, command and value; the exchange is
// correct exactly when a whole, correct reply and nothing else came; stray bytes are
// flagged, never read as a frame.
#include "CommLink.h"
#include "FuzzCheck.h"
#include "LoopbackPort.h"
#include "RecordingPanel.h"

using namespace kestavon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    const uint8_t device = data[0];
    const int32_t command = data[1] | (data[2] << 8);
    const int32_t value = data[3] | (data[4] << 8);
    const std::vector<uint8_t> reply(data + 5, data + size);

    test::RecordingPanel panel;
    // All bytes are there at once; a wait for more ends at the time-out (the least the field
    // takes), on the manual clock at once.
    panel.fields[Field::SerialComm_Timeout] = QStringLiteral("1");
    ManualClock clock;
    auto port = std::make_unique<sim::LoopbackPort>(clock);
    sim::LoopbackPort& line = *port;
    CommLink link(panel, clock, std::move(port));
    line.open();
    line.injectInput(reply);

    const bool correct = link.SendTxDBuffer(device, command, value);
    const Frame request = buildRequest(device, command, value);
    FUZZ_CHECK(line.written() == std::vector<uint8_t>(request.begin(), request.end()));
    FUZZ_CHECK(correct == (link.RxDStatus == status::correct));
    FUZZ_CHECK(line.inputWaiting() == 0); // whatever came is taken
    if (reply.size() == frameLength) {
        Frame f{};
        std::copy(reply.begin(), reply.end(), f.begin());
        FUZZ_CHECK(link.RxDStatus == checkReply(f, request));
        FUZZ_CHECK(link.RxDValue == f[frame::posValueHigh] * 256 + f[frame::posValueLow]);
    } else {
        FUZZ_CHECK(!correct);
        FUZZ_CHECK(link.RxDStatus == (reply.empty() ? 0 : status::surplus));
    }
    // The board's own reply to this request always passes.
    FUZZ_CHECK(
        checkReply(buildReply(device, static_cast<uint16_t>(command), static_cast<uint16_t>(value)),
                   request) == status::correct);
    return 0;
}
