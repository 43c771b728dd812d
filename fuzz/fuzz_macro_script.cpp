// A macro script of any content: every item through the macro line reader, then the whole
// script through a button's loading and running, with a board that answers every command.
// A command item gives a device number of 0 to 32767 and a code and value of 0 to 65535; any
// other item leaves the values alone; a refusal names the item as messages quote it. The
// button shows its empty caption or a header of the script with its number, without a
// control character, and only whole request frames go out.
#include "CommLink.h"
#include "CommandFrame.h"
#include "FuzzCheck.h"
#include "KestavonError.h"
#include "LoopbackPort.h"
#include "MakroButtons.h"
#include "MakroLine.h"
#include "RecordingPanel.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <QBuffer>
#include <algorithm>

using namespace kestavon;

namespace {
constexpr int16_t untouched = -1;

const QString& scriptPath() {
    static const QString path = fuzz::scratchPath(QStringLiteral("makro.ksm"));
    return path;
}

// Returns the number of command items in the content.
int checkItems(QByteArray& content) {
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    TextItemReader reader(buffer);
    int commands = 0;
    while (!reader.atEnd()) {
        QString item;
        try {
            item = reader.next();
        } catch (const KestavonError&) {
            break; // an item too long: the button's run ends there too
        }
        int16_t device = untouched;
        int32_t code = untouched;
        int32_t value = untouched;
        try {
            if (aMakro_GetMakroLine(item, device, code, value)) {
                FUZZ_CHECK(device >= 0);
                FUZZ_CHECK(code >= 0 && code <= 0xFFFF);
                FUZZ_CHECK(value >= 0 && value <= 0xFFFF);
                FUZZ_CHECK(item.contains(u':'));
                ++commands;
            } else {
                FUZZ_CHECK(device == untouched && code == untouched && value == untouched);
            }
        } catch (const KestavonError& e) {
            FUZZ_CHECK(e.description().contains(shownText(item)));
        }
    }
    return commands;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray content = fuzz::bytes(data, size);
    const int commands = checkItems(content);
    fuzz::writeScratchFile(scriptPath(), content);

    test::RecordingPanel panel;
    panel.fields[Field::Makro_Filename] = scriptPath();
    panel.fields[Field::SerialComm_Timeout] = QStringLiteral("1"); // the least the field takes
    ManualClock clock;
    auto port = std::make_unique<sim::LoopbackPort>(clock);
    sim::LoopbackPort& line = *port;
    // The board answers every whole request with its reply.
    line.onWrite = [&line](const std::vector<uint8_t>& written) {
        if (written.size() % frameLength == 0) {
            const auto request = written.end() - frameLength;
            const uint16_t code = static_cast<uint16_t>(request[frame::posCommandLow] |
                                                        (request[frame::posCommandHigh] << 8));
            const uint16_t value = static_cast<uint16_t>(request[frame::posValueLow] |
                                                         (request[frame::posValueHigh] << 8));
            const Frame reply = buildReply(request[frame::posDevice], code, value);
            line.injectInput({reply.begin(), reply.end()});
        }
    };
    CommLink link(panel, clock, std::move(port));
    line.open();

    const int16_t button = 0;
    MacroCounters counters;
    counters[button] = 1;
    const MacroLoad load = aMakro_LoadButton(link, counters, button, false);
    FUZZ_CHECK(!load.failure || load.failure->contains(scriptPath()));
    const QString caption = panel.macroCaptions[button];
    FUZZ_CHECK(load.failure || load.caption == caption);
    FUZZ_CHECK(caption == emptyMacroCaption(button) ||
               (caption.contains(macroName(button)) && caption.contains(u'<') &&
                caption.endsWith(QStringLiteral(" #") + QString::number(counters[button]))));
    FUZZ_CHECK(std::none_of(caption.begin(), caption.end(), isControlCharacter));
    FUZZ_CHECK(line.written().size() % frameLength == 0);
    FUZZ_CHECK(line.written().size() / frameLength <= static_cast<size_t>(commands));
    return 0;
}
