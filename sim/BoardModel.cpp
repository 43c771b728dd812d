/*
 * Carries the PC's bytes and the quiet-line signal to the current mode, and collects what that
 * mode sends, logs and stores. A mode can ask for its own replacement while it is handling a byte;
 * the request is parked and carried out once the mode has returned. Output and log entries pile up
 * until a caller takes them. Fault names are looked up across the tables of all modes, so one name
 * space serves the whole board.
 */
#include "BoardModel.h"

#include "BootstrapMode.h"
#include "CommandMode.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "RecordFileSystem.h"
#include "UpdateMode.h"

#include <charconv>

namespace kestavon::sim {

std::span<const FaultTable* const> faultTables() {
    // Static, because the returned span only points at this array and must outlive the call.
    static const FaultTable* const tables[] = {&commandFaults, &updateFaults,  &recordFaults,
                                               &ddcEchoFaults, &dviLvdsFaults, &bootstrapFaults};
    return tables;
}

const FaultName* faultByName(std::string_view name) {
    for (const FaultTable* table : faultTables()) {
        for (const FaultName& fault : table->names) {
            if (name == fault.name) {
                return &fault;
            }
        }
    }
    return nullptr;
}

std::optional<FaultSetting> parseFault(std::string_view text) {
    const size_t equals = text.find('=');
    // Without '=' the position is npos and substr() takes the whole text, so "late" and
    // "reject-once=3" both look up the bare name.
    const FaultName* fault = faultByName(text.substr(0, equals));
    if (fault == nullptr) {
        return std::nullopt;
    }
    if (equals == std::string_view::npos) {
        if (fault->takesLine) {
            return std::nullopt;
        }
        return FaultSetting{fault, std::nullopt};
    }
    const std::string_view number = text.substr(equals + 1);
    int line = -1;
    // The end check refuses trailing text: "3x" parses as 3 but stops at the x. "-1" parses too
    // and falls to the check for negative lines.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
    if (!fault->takesLine || number.empty() || error != std::errc() ||
        end != number.data() + number.size() || line < 0) {
        return std::nullopt;
    }
    return FaultSetting{fault, line};
}

BoardModel::BoardModel(uint8_t zekoNo) : zekoNo_(zekoNo), mode_(std::make_unique<CommandMode>()) {}

BoardModel::~BoardModel() = default;

void BoardModel::setLineSettings(const LineSettings& settings) {
    lineSettings_ = settings;
}

void BoardModel::receive(uint8_t byte) {
    // While this is set, enterMode() only parks the new mode. Replacing mode_ now would destroy
    // the object whose receive() is still running.
    inMode_ = true;
    mode_->receive(*this, byte);
    inMode_ = false;
    switchMode();
}

void BoardModel::receive(const std::vector<uint8_t>& bytes) {
    // One byte at a time, so that after a mode switch the next byte of the same block already
    // reaches the new mode.
    for (uint8_t b : bytes) {
        receive(b);
    }
}

void BoardModel::lineIdle() {
    inMode_ = true;
    mode_->lineIdle(*this);
    inMode_ = false;
    switchMode();
}

void BoardModel::switchMode() {
    if (nextMode_) {
        // The move leaves nextMode_ null, so later calls do nothing until enterMode() is called
        // again.
        mode_ = std::move(nextMode_);
    }
}

std::vector<OutputChunk> BoardModel::takeOutput() {
    std::vector<OutputChunk> out;
    out.swap(output_);
    return out;
}

bool BoardModel::setFault(std::string_view name, bool on) {
    if (const auto setting = parseFault(name)) {
        if (setting->line) {
            faults_.set(*setting->fault, *setting->line, on);
        } else {
            faults_.set(*setting->fault, on);
        }
        return true;
    }
    // A fault with a line, named without it: only to switch all of its lines off.
    const FaultName* fault = faultByName(name);
    // Switching on needs a line number, so "reject-once" with `on` is refused. A malformed
    // "reject-once=x" is looked up whole and matches no name.
    if (fault == nullptr || on) {
        return false;
    }
    faults_.set(*fault, false);
    return true;
}

std::vector<std::string> BoardModel::faultSettings() const {
    return faults_.settings(faultTables());
}

void BoardModel::logCommand(const Command& command, bool key) {
    commandLog_.push_back(command);
    if (key) {
        keys_.push_back(command.cmdItem);
    }
}

std::vector<LineEvent> BoardModel::takeEvents() {
    std::vector<LineEvent> out;
    out.swap(log_);
    return out;
}

void BoardModel::enterMode(std::unique_ptr<BoardMode> mode) {
    nextMode_ = std::move(mode);
    if (!inMode_) {
        switchMode();
    }
}

const char* BoardModel::modeName() const {
    // A parked mode counts as the current one, so the answer is right even before the switch is
    // carried out.
    return (nextMode_ ? nextMode_ : mode_)->name();
}

void BoardModel::storeImage(const FlashImage& image) {
    storedImage_ = image;
    ++storeCount_;
}

void BoardModel::logEvent(LineEvent::Kind kind, std::vector<uint8_t> bytes) {
    log_.push_back({kind, std::move(bytes), 0.0, {}});
}

void BoardModel::note(std::string text) {
    log_.push_back({LineEvent::Kind::Note, {}, 0.0, std::move(text)});
}

void BoardModel::sendAnswer(std::vector<uint8_t> bytes) {
    // One fault of the update's table that every mode with answers to records or bytes
    // (update, DDC echo, DVI/LVDS, bootstrap) obeys.
    if (hasFault(UpdateFault::AnswerTwice) && !bytes.empty()) {
        // Copied first, since the send() below moves the original away.
        std::vector<uint8_t> again = bytes;
        send(std::move(bytes));
        send(std::move(again), twiceDelay_);
        return;
    }
    send(std::move(bytes));
}

void BoardModel::send(std::vector<uint8_t> bytes, double delay, bool followsRead) {
    // The log takes its copy before the next line moves the bytes into the queue; the other way
    // round it would record an empty chunk.
    log_.push_back({LineEvent::Kind::Sent, bytes, delay, {}});
    output_.push_back({std::move(bytes), delay, followsRead});
}

} // namespace kestavon::sim
