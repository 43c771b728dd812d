#include "CommandMode.h"

#include "RecordFileSystem.h"
#include "UpdateMode.h"

namespace kestavon::sim {

namespace {

constexpr FaultName commandFaultNames[] = {
    {"silent", "keine Antwort"},
    {"short-reply", "Antwort mit nur 6 Bytes"},
    {"bad-checksum", "falsche Prüfsumme"},
    {"bad-start", "falsche Startbytes (55 AA)"},
    {"bad-end", "falsche Endbytes (FF 00)"},
    {"no-echo", "Kommando nicht zurückgegeben"},
    {"surplus", "korrekter Rahmen, danach 2 weitere Bytes"},
    {"long-reply", "12 Bytes auf einmal"},
    {"late", "Antwort erst nach der Verzögerung (Vorgabe 5 s)"},
};
static_assert(std::size(commandFaultNames) == static_cast<size_t>(CommandFault::Late) + 1);

// A short reply carries this many bytes of the frame.
constexpr size_t shortReplyLength = 6;
// Bytes a surplus or long reply adds after the frame.
const std::vector<uint8_t> surplusBytes = {0x00, 0x00};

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

bool isValidRequest(const Frame& f) {
    return f[0] == frame::start0 && f[1] == frame::start1 &&
           f[frame::posChecksum] == frameChecksum(f) && f[frame::posEnd0] == frame::requestEnd0 &&
           f[frame::posEnd1] == frame::end1;
}

// Whether the board has gone silent (mute-after); counts the command.
bool silentFromHere(BoardModel& board) {
    return board.hasFault(RecordFault::MuteAfter) &&
           board.pastLine(RecordFault::MuteAfter, board.countForFault(RecordFault::MuteAfter));
}

// A request frame addressed to this board (its number or 0). The command is remembered;
// returns the reply value, or nullopt when the board refuses it.
std::optional<uint16_t> execute(BoardModel& board, const Frame& request) {
    const uint16_t cmdItem = requestCommand(request);
    const uint16_t value = requestValue(request);
    board.logCommand({request[frame::posDevice], cmdItem, value}, isKey(cmdItem));
    if (isKey(cmdItem)) {
        return 0;
    }
    if (RecordFileSystem::isRecordCommand(cmdItem)) {
        if (const auto fault = refusingFault(cmdItem);
            fault && board.hasFault(*fault, board.countForFault(*fault))) {
            return std::nullopt;
        }
        return board.records().execute(cmdItem, value);
    }
    switch (cmdItem) {
    case cmdQueryZEKONo:
        return board.zekoNo();
    default:
        return 0;
    }
}

// Queues a reply frame, as the switched-on faults make it.
void sendReply(BoardModel& board, const Frame& reply, const Frame& request) {
    if (board.hasFault(CommandFault::Silent)) {
        return;
    }
    Frame f = reply;
    if (board.hasFault(CommandFault::BadStart)) {
        f[0] = frame::start1;
        f[1] = frame::start0;
    }
    if (board.hasFault(CommandFault::NoEcho)) {
        // Neither the request's high byte nor one of the wildcard 0x34..0x36.
        f[frame::posCommandHigh] = request[frame::posCommandHigh] == 0x00 ? 0x01 : 0x00;
        f[frame::posChecksum] = frameChecksum(f);
    }
    if (board.hasFault(CommandFault::BadChecksum)) {
        f[frame::posChecksum] = static_cast<uint8_t>(frameChecksum(f) + 1);
    }
    if (board.hasFault(CommandFault::BadEnd)) {
        f[frame::posEnd0] = frame::requestEnd0;
    }
    std::vector<uint8_t> bytes(f.begin(), f.end());
    if (board.hasFault(CommandFault::ShortReply)) {
        bytes.resize(shortReplyLength);
    }
    if (board.hasFault(CommandFault::LongReply)) {
        bytes.insert(bytes.end(), surplusBytes.begin(), surplusBytes.end());
    }
    const double delay = board.hasFault(CommandFault::Late) ? board.lateDelay() : 0.0;
    board.send(std::move(bytes), delay);
    if (board.hasFault(CommandFault::Surplus)) {
        board.send(surplusBytes, 0.0, true);
    }
}

} // namespace

const FaultTable commandFaults = {"Fehler der Kommandoantworten:", commandFaultNames};

void startCommandMode(BoardModel& board) {
    board.note("command");
    board.enterMode(std::make_unique<CommandMode>());
}

bool CommandMode::readable(const LineSettings& settings) {
    return settings.baudRate == 9600 && settings.dataBits == 8 && settings.stopBits == 1 &&
           (settings.parity == 'n' || settings.parity == 'e');
}

void CommandMode::receive(BoardModel& board, uint8_t byte) {
    if (!readable(board.lineSettings())) {
        // At another rate or format the board makes nothing of the line.
        garbage_.add(board, byte);
        return;
    }
    if (frame_.empty()) {
        if (byte == frame::start0) {
            frame_.push_back(byte);
        } else {
            garbage_.add(board, byte);
        }
        return;
    }
    if (frame_.size() == 1 && byte != frame::start1) {
        // AA without 55: not a frame start; the byte itself may start one.
        garbage_.hold(frame_.begin(), frame_.end());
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
                garbage_.hold(request.begin(), request.begin() + i);
                for (int j = i; j < frameLength; ++j) {
                    receive(board, request[j]);
                }
                return;
            }
        }
    }
    garbage_.flush(board);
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
    if (silentFromHere(board)) {
        return;
    }
    const std::optional<uint16_t> value = execute(board, request);
    if (!value) {
        sendReply(board, buildReply(board.zekoNo(), refusedCommand, 0), request);
        return;
    }
    sendReply(board, buildReply(board.zekoNo(), cmdItem, *value), request);
    if (updateRate) {
        // A start to every board (device 0) is acknowledged as a ring: each board echoes.
        startUpdate(board, *updateRate, addressed == 0 ? UpdateAck::Ring : UpdateAck::Addressed);
    }
}

void CommandMode::lineIdle(BoardModel& board) {
    garbage_.hold(frame_.begin(), frame_.end());
    frame_.clear();
    garbage_.flush(board);
}

} // namespace kestavon::sim
