#include "BoardModel.h"

#include "BootstrapMode.h"
#include "UpdateMode.h"

#include <algorithm>
#include <charconv>

namespace kestavon::sim {

namespace {

// A short reply carries this many bytes of the frame.
constexpr size_t shortReplyLength = 6;
// Bytes a surplus or long reply adds after the frame.
const std::vector<uint8_t> surplusBytes = {0x00, 0x00};
// Unframed bytes are logged in runs of at most this many.
constexpr size_t unframedRunLength = 32;

bool isKey(uint16_t cmdItem) {
    return cmdItem == cmdKeyUp || cmdItem == cmdKeyOk || cmdItem == cmdKeyDown ||
           cmdItem == cmdKeyLeft || cmdItem == cmdKeyRight;
}

uint16_t requestCommand(const Frame& request) {
    return static_cast<uint16_t>(request[frame::posCommandLow] |
                                 (request[frame::posCommandHigh] << 8));
}

uint16_t requestValue(const Frame& request) {
    return static_cast<uint16_t>(request[frame::posValueLow] | (request[frame::posValueHigh] << 8));
}

// The record command whose N-th a fault refuses.
constexpr std::pair<Fault, uint16_t> recordFaults[] = {
    {Fault::RejectRewind, cmdFsRewind}, {Fault::RejectFind, cmdFsFind},
    {Fault::RejectRead, cmdFsReadWord}, {Fault::RejectWrite, cmdFsWriteWord},
    {Fault::RejectDelete, cmdFsDelete}, {Fault::RejectCreate, cmdFsCreate}};

bool isValidRequest(const Frame& f) {
    return f[0] == frame::start0 && f[1] == frame::start1 &&
           f[frame::posChecksum] == frameChecksum(f) && f[frame::posEnd0] == frame::requestEnd0 &&
           f[frame::posEnd1] == frame::end1;
}

} // namespace

const std::vector<FaultName>& faultNames() {
    static const std::vector<FaultName> table = {
        {Fault::Silent, "silent", "keine Antwort"},
        {Fault::ShortReply, "short-reply", "Antwort mit nur 6 Bytes"},
        {Fault::BadChecksum, "bad-checksum", "falsche Prüfsumme"},
        {Fault::BadStart, "bad-start", "falsche Startbytes (55 AA)"},
        {Fault::BadEnd, "bad-end", "falsche Endbytes (FF 00)"},
        {Fault::NoEcho, "no-echo", "Kommando nicht zurückgegeben"},
        {Fault::Surplus, "surplus", "korrekter Rahmen, danach 2 weitere Bytes"},
        {Fault::LongReply, "long-reply", "12 Bytes auf einmal"},
        {Fault::Late, "late", "Antwort erst nach der Verzögerung (Vorgabe 5 s)"},
        {Fault::RejectOnce, "reject-once", "Zeile N nur beim ersten Senden abweisen",
         FaultArea::Update, true},
        {Fault::RejectAlways, "reject-always", "Zeile N bei jedem Senden abweisen",
         FaultArea::Update, true},
        {Fault::SilentAfter, "silent-after", "nach Zeile N keine Antwort mehr", FaultArea::Update,
         true},
        {Fault::AnswerTwice, "answer-twice",
         "jede Antwort zweimal, die zweite nach --twice-delay (Vorgabe 1 ms); auch im DDC-, "
         "DVI/LVDS- und Bootstrap-Modus (Antwort auf eine Zeile)",
         FaultArea::Update},
        {Fault::EchoShort, "echo-short", "Ring-Echo nur mit den ersten 3 Bytes", FaultArea::Update},
        {Fault::RejectRewind, "reject-rewind", "N-tes cmdFsRewind abweisen", FaultArea::Records,
         true},
        {Fault::RejectFind, "reject-find", "N-tes cmdFsFind abweisen", FaultArea::Records, true},
        {Fault::RejectRead, "reject-read", "N-tes cmdFsReadWord abweisen", FaultArea::Records,
         true},
        {Fault::RejectWrite, "reject-write", "N-tes cmdFsWriteWord abweisen", FaultArea::Records,
         true},
        {Fault::RejectDelete, "reject-delete", "N-tes cmdFsDelete abweisen", FaultArea::Records,
         true},
        {Fault::RejectCreate, "reject-create", "N-tes cmdFsCreate abweisen", FaultArea::Records,
         true},
        {Fault::MuteAfter, "mute-after", "nach dem N-ten Kommando jeder Art keine Antwort mehr",
         FaultArea::Records, true},
        {Fault::WrongEcho, "wrong-echo", "Byte N mit umgekehrten Bits zurückgeben", FaultArea::Ddc,
         true},
        {Fault::NoEchoAfter, "no-echo-after", "nach Byte N kein Echo mehr", FaultArea::Ddc, true},
        {Fault::EchoTwice, "echo-twice", "Byte N zweimal zurückgeben", FaultArea::Ddc, true},
        {Fault::NakRecord, "nak", "Datensatz N mit F5 abweisen", FaultArea::DviLvds, true},
        {Fault::NoAnswer, "no-answer", "auf Datensatz N nicht antworten", FaultArea::DviLvds, true},
        {Fault::TwoAnswers, "two-answers", "Datensatz N mit FA FA quittieren", FaultArea::DviLvds,
         true},
        {Fault::OtherAnswer, "other-answer", "Datensatz N mit 00 beantworten", FaultArea::DviLvds,
         true},
        {Fault::BootWrongId, "boot-wrong-id", "Kennung 0xA5 statt 0xD5", FaultArea::Bootstrap},
        {Fault::BootSilent, "boot-silent", "keine Antwort auf das Nullbyte", FaultArea::Bootstrap},
        {Fault::BootNoEcho, "boot-no-echo", "kein Echo ab Lader-Byte N", FaultArea::Bootstrap,
         true},
        {Fault::BootWrongEcho, "boot-wrong-echo", "falsches Echo auf Lader-Byte N",
         FaultArea::Bootstrap, true},
        {Fault::BootNoStart, "boot-no-start", "kein Startbyte nach dem Lader",
         FaultArea::Bootstrap},
        {Fault::BootWrongStart, "boot-wrong-start", "Startbyte 0xCD statt 0xCC",
         FaultArea::Bootstrap},
        {Fault::BootRefuseLine, "boot-refuse", "Zeile N der Hauptdatei mit 0x00 ablehnen",
         FaultArea::Bootstrap, true},
        {Fault::BootNoAnswer, "boot-no-answer", "keine Antwort auf Zeile N der Hauptdatei",
         FaultArea::Bootstrap, true},
    };
    return table;
}

std::optional<FaultSetting> parseFault(std::string_view text) {
    const size_t equals = text.find('=');
    const auto fault = faultByName(text.substr(0, equals));
    if (!fault) {
        return std::nullopt;
    }
    const bool takesLine =
        std::any_of(faultNames().begin(), faultNames().end(),
                    [&](const FaultName& e) { return e.fault == *fault && e.takesLine; });
    if (equals == std::string_view::npos) {
        if (takesLine) {
            return std::nullopt;
        }
        return FaultSetting{*fault, std::nullopt};
    }
    const std::string_view number = text.substr(equals + 1);
    int line = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
    if (!takesLine || number.empty() || error != std::errc() ||
        end != number.data() + number.size() || line < 0) {
        return std::nullopt;
    }
    return FaultSetting{*fault, line};
}

std::string faultUsage(const FaultName& entry) {
    return entry.takesLine ? std::string(entry.name) + "=N" : std::string(entry.name);
}

std::optional<Fault> faultByName(std::string_view name) {
    for (const auto& entry : faultNames()) {
        if (name == entry.name) {
            return entry.fault;
        }
    }
    return std::nullopt;
}

const char* faultName(Fault fault) {
    for (const auto& entry : faultNames()) {
        if (entry.fault == fault) {
            return entry.name;
        }
    }
    return "?";
}

// ---- CommandMode

bool CommandMode::readable(const LineSettings& settings) {
    return settings.baudRate == 9600 && settings.dataBits == 8 && settings.stopBits == 1 &&
           (settings.parity == 'n' || settings.parity == 'e');
}

void CommandMode::receive(BoardModel& board, uint8_t byte) {
    if (!readable(board.lineSettings())) {
        // At another rate or format the board makes nothing of the line.
        addGarbage(board, byte);
        return;
    }
    if (frame_.empty()) {
        if (byte == frame::start0) {
            frame_.push_back(byte);
        } else {
            addGarbage(board, byte);
        }
        return;
    }
    if (frame_.size() == 1 && byte != frame::start1) {
        // AA without 55: not a frame start; the byte itself may start one.
        garbage_.push_back(frame_.front());
        frame_.clear();
        receive(board, byte);
        return;
    }
    frame_.push_back(byte);
    if (frame_.size() < static_cast<size_t>(frameLength)) {
        return;
    }

    Frame request{};
    std::copy(frame_.begin(), frame_.end(), request.begin());
    frame_.clear();
    if (!isValidRequest(request)) {
        // A broken frame that holds another frame start: resynchronise there. An AA in the
        // last place may be the start of the next frame too.
        for (int i = 1; i < frameLength; ++i) {
            if (request[i] == frame::start0 &&
                (i + 1 == frameLength || request[i + 1] == frame::start1)) {
                garbage_.insert(garbage_.end(), request.begin(), request.begin() + i);
                for (int j = i; j < frameLength; ++j) {
                    receive(board, request[j]);
                }
                return;
            }
        }
    }
    flushGarbage(board);
    board.logEvent(LineEvent::Kind::Received, {request.begin(), request.end()});
    if (isValidRequest(request)) {
        handleFrame(board, request);
    }
}

void CommandMode::handleFrame(BoardModel& board, const Frame& request) {
    const uint8_t addressed = request[frame::posDevice];
    if (addressed != board.zekoNo() && addressed != 0) {
        return; // for another board on the line
    }
    const uint16_t cmdItem = requestCommand(request);
    std::optional<int32_t> updateRate;
    if (cmdItem == cmdFirmwareStart) {
        updateRate = updateRateForCode(requestValue(request));
        if (!updateRate) {
            return; // a rate the board does not know: it stays silent
        }
    }
    if (board.silentFromHere()) {
        return;
    }
    const std::optional<uint16_t> value = board.executeCommand(request);
    if (!value) {
        board.sendReply(buildReply(board.zekoNo(), refusedCommand, 0), request);
        return;
    }
    board.sendReply(buildReply(board.zekoNo(), cmdItem, *value), request);
    if (updateRate) {
        // A start to every board (device 0) is acknowledged as a ring: each board echoes.
        board.startUpdate(*updateRate, addressed == 0 ? UpdateAck::Ring : UpdateAck::Addressed);
    }
}

void CommandMode::lineIdle(BoardModel& board) {
    garbage_.insert(garbage_.end(), frame_.begin(), frame_.end());
    frame_.clear();
    flushGarbage(board);
}

void CommandMode::addGarbage(BoardModel& board, uint8_t byte) {
    garbage_.push_back(byte);
    if (garbage_.size() >= unframedRunLength) {
        flushGarbage(board);
    }
}

void CommandMode::flushGarbage(BoardModel& board) {
    if (!garbage_.empty()) {
        board.logEvent(LineEvent::Kind::Unframed, std::move(garbage_));
        garbage_.clear();
    }
}

// ---- BoardModel

BoardModel::BoardModel(uint8_t zekoNo) : zekoNo_(zekoNo), mode_(std::make_unique<CommandMode>()) {}

BoardModel::~BoardModel() = default;

void BoardModel::setLineSettings(const LineSettings& settings) {
    lineSettings_ = settings;
}

void BoardModel::receive(uint8_t byte) {
    inMode_ = true;
    mode_->receive(*this, byte);
    inMode_ = false;
    switchMode();
}

void BoardModel::receive(const std::vector<uint8_t>& bytes) {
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
        mode_ = std::move(nextMode_);
    }
}

std::vector<OutputChunk> BoardModel::takeOutput() {
    std::vector<OutputChunk> out;
    out.swap(output_);
    return out;
}

void BoardModel::setFault(Fault fault, bool on) {
    if (on) {
        faults_.insert(fault);
    } else {
        faults_.erase(fault);
        faultLines_.erase(fault);
    }
}

void BoardModel::setFault(Fault fault, int line, bool on) {
    if (on) {
        // Commands are counted from the moment their fault is switched on.
        for (const auto& [recordFault, cmdItem] : recordFaults) {
            if (recordFault == fault) {
                records_.resetCount(cmdItem);
            }
        }
        if (fault == Fault::MuteAfter) {
            commandsSinceMute_ = 0;
        }
        faultLines_[fault].insert(line);
        faults_.insert(fault);
        return;
    }
    const auto it = faultLines_.find(fault);
    if (it == faultLines_.end()) {
        return;
    }
    it->second.erase(line);
    if (it->second.empty()) {
        faultLines_.erase(it);
        faults_.erase(fault);
    }
}

bool BoardModel::setFault(std::string_view name, bool on) {
    if (const auto setting = parseFault(name)) {
        if (setting->line) {
            setFault(setting->fault, *setting->line, on);
        } else {
            setFault(setting->fault, on);
        }
        return true;
    }
    // A line fault without its line: only to switch all of its lines off.
    const auto fault = faultByName(name);
    if (!fault || on) {
        return false;
    }
    setFault(*fault, false);
    return true;
}

bool BoardModel::hasFault(Fault fault, int line) const {
    const auto it = faultLines_.find(fault);
    return it != faultLines_.end() && it->second.count(line) != 0;
}

bool BoardModel::silentAt(int line) const {
    const auto it = faultLines_.find(Fault::SilentAfter);
    return it != faultLines_.end() && !it->second.empty() && line > *it->second.begin();
}

bool BoardModel::pastLine(Fault fault, int line) const {
    const auto it = faultLines_.find(fault);
    return it != faultLines_.end() && !it->second.empty() && line > *it->second.begin();
}

void BoardModel::clearFaults() {
    faults_.clear();
    faultLines_.clear();
}

std::vector<std::string> BoardModel::faultSettings() const {
    std::vector<std::string> names;
    for (const FaultName& entry : faultNames()) {
        if (!hasFault(entry.fault)) {
            continue;
        }
        if (!entry.takesLine) {
            names.emplace_back(entry.name);
            continue;
        }
        for (int line : faultLines_.at(entry.fault)) {
            names.push_back(std::string(entry.name) + "=" + std::to_string(line));
        }
    }
    return names;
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
    return (nextMode_ ? nextMode_ : mode_)->name();
}

void BoardModel::startUpdate(int32_t baudRate, UpdateAck ack) {
    lastUpdate_ = UpdateReport{};
    lastUpdate_.baudRate = baudRate;
    lastUpdate_.ack = ack;
    note("update " + std::to_string(baudRate) + (ack == UpdateAck::Ring ? " ring" : " addressed"));
    enterMode(std::make_unique<UpdateMode>(baudRate, ack));
}

void BoardModel::startBootstrap() {
    note("bootstrap");
    enterMode(std::make_unique<BootstrapMode>());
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
    if (hasFault(Fault::AnswerTwice) && !bytes.empty()) {
        std::vector<uint8_t> again = bytes;
        send(std::move(bytes));
        send(std::move(again), twiceDelay_);
        return;
    }
    send(std::move(bytes));
}

void BoardModel::send(std::vector<uint8_t> bytes, double delay, bool followsRead) {
    log_.push_back({LineEvent::Kind::Sent, bytes, delay, {}});
    output_.push_back({std::move(bytes), delay, followsRead});
}

void BoardModel::sendReply(const Frame& reply, const Frame& request) {
    if (hasFault(Fault::Silent)) {
        return;
    }
    Frame f = reply;
    if (hasFault(Fault::BadStart)) {
        f[0] = frame::start1;
        f[1] = frame::start0;
    }
    if (hasFault(Fault::NoEcho)) {
        // Neither the request's high byte nor one of the wildcard 0x34..0x36.
        f[frame::posCommandHigh] = request[frame::posCommandHigh] == 0x00 ? 0x01 : 0x00;
        f[frame::posChecksum] = frameChecksum(f);
    }
    if (hasFault(Fault::BadChecksum)) {
        f[frame::posChecksum] = static_cast<uint8_t>(frameChecksum(f) + 1);
    }
    if (hasFault(Fault::BadEnd)) {
        f[frame::posEnd0] = frame::requestEnd0;
    }
    std::vector<uint8_t> bytes(f.begin(), f.end());
    if (hasFault(Fault::ShortReply)) {
        bytes.resize(shortReplyLength);
    }
    if (hasFault(Fault::LongReply)) {
        bytes.insert(bytes.end(), surplusBytes.begin(), surplusBytes.end());
    }
    const double delay = hasFault(Fault::Late) ? lateDelay_ : 0.0;
    send(std::move(bytes), delay);
    if (hasFault(Fault::Surplus)) {
        send(surplusBytes, 0.0, true);
    }
}

bool BoardModel::silentFromHere() {
    const auto it = faultLines_.find(Fault::MuteAfter);
    if (it == faultLines_.end() || it->second.empty()) {
        return false;
    }
    ++commandsSinceMute_;
    return commandsSinceMute_ > *it->second.begin();
}

std::optional<uint16_t> BoardModel::executeCommand(const Frame& request) {
    const uint16_t cmdItem = requestCommand(request);
    const uint16_t value = requestValue(request);
    commandLog_.push_back({request[frame::posDevice], cmdItem, value});
    if (isKey(cmdItem)) {
        keys_.push_back(cmdItem);
        return 0;
    }
    if (RecordFileSystem::isRecordCommand(cmdItem)) {
        const int count = records_.countCommand(cmdItem);
        for (const auto& [fault, faultCommand] : recordFaults) {
            if (faultCommand == cmdItem && hasFault(fault, count)) {
                return std::nullopt;
            }
        }
        return records_.execute(cmdItem, value);
    }
    switch (cmdItem) {
    case cmdQueryZEKONo:
        return zekoNo_;
    default:
        return 0;
    }
}

} // namespace kestavon::sim
