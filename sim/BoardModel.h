// A ZEKO board as seen from its serial line: it takes the PC's bytes one at a time and
// queues the bytes it sends back. No I/O of its own; a transport (the in-memory loopback or
// zeko-sim's pseudo-terminal) moves the bytes and keeps the time. What the board makes of
// the bytes is its current mode's (CommandMode.h, UpdateMode.h, ...); the board keeps what
// all modes share: the line settings, the output queue, the faults, the log, and what the
// board holds (records, stored image, the commands and keys it took).
#pragma once

#include "Faults.h"
#include "FlashImage.h"
#include "RecordFileSystem.h"
#include "SerialPort.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestavon::sim {

// Bytes the board sends, `delay` seconds after the byte that caused them arrived. A chunk
// never overtakes the one before it. With `followsRead` the bytes come a moment after the
// previous chunk: a reader sees them once it has taken what came before or waits for more.
struct OutputChunk {
    std::vector<uint8_t> bytes;
    double delay = 0.0;
    bool followsRead = false;

    bool operator==(const OutputChunk&) const = default;
};

// One entry of the frame log.
struct LineEvent {
    enum class Kind {
        Received, // a request frame or an update record from the PC, whatever the board made
                  // of it
        Sent,     // bytes the board queued for sending (a reply, or a piece of one)
        Unframed, // PC bytes that formed no frame, or came at a rate the board cannot read
        Note,     // a short text: a mode entered or left, a verdict, an image stored
    };
    Kind kind;
    std::vector<uint8_t> bytes;
    double delay = 0.0; // Sent: the chunk's delay
    std::string text{}; // Note

    bool operator==(const LineEvent&) const = default;
};

// How the board acknowledges each update record: one answer byte (FF accepted, FE
// rejected), or the record echoed back (with FF in place of its type when rejected).
enum class UpdateAck { Addressed, Ring };

// What the board made of the current or last firmware update.
struct UpdateReport {
    int32_t baudRate = 0; // 0: no update since the board started
    UpdateAck ack = UpdateAck::Addressed;
    bool opened = false;          // an opening safety line has been accepted
    int acceptedRecords = 0;      // safety lines, data and end records alike
    int rejectedRecords = 0;      // answered as bad: checksum, fault, partial, out of range
    int silentRecords = 0;        // taken without an answer (silent-after)
    int dataLine = 0;             // number of the last data line taken
    uint32_t byteCount = 0;       // bytes of the accepted records since the opening line
    int unreadableBytes = 0;      // bytes at a rate or format the board cannot read
    int closingLines = 0;         // closing safety lines accepted
    uint32_t closingLength = 0;   // the length the last of them carried...
    uint32_t closingExpected = 0; // ...and the one the board had counted
    bool closingMatched = false;
    int storedImages = 0; // end records taken
};

class BoardModel;

// One protocol the board speaks. The board is in one mode at a time; a mode may hand the
// line to another (a command that starts an update, a bootstrap reset).
class BoardMode {
public:
    virtual ~BoardMode() = default;
    virtual const char* name() const = 0;
    virtual void receive(BoardModel& board, uint8_t byte) = 0;
    // The line has been quiet for a while: whatever is half received is given up.
    virtual void lineIdle(BoardModel& board) = 0;
    // Bits a byte takes on the line the mode reads: start, 8 data, even parity, stop.
    virtual int bitsPerByte() const { return 11; }
};

// Every mode's fault table, in the order the list of known names and faultSettings() give
// them.
std::span<const FaultTable* const> faultTables();
// A plain table name, without "=N"; nullptr for a name no mode knows.
const FaultName* faultByName(std::string_view name);
// nullopt for an unknown name, a fault with a line without "=N", or "=N" on one without.
std::optional<FaultSetting> parseFault(std::string_view text);

class BoardModel {
public:
    explicit BoardModel(uint8_t zekoNo = 1);
    ~BoardModel();
    BoardModel(const BoardModel&) = delete;
    BoardModel& operator=(const BoardModel&) = delete;

    uint8_t zekoNo() const { return zekoNo_; }
    void setZekoNo(uint8_t zekoNo) { zekoNo_ = zekoNo; }

    // The settings the PC opened its port with.
    const LineSettings& lineSettings() const { return lineSettings_; }
    void setLineSettings(const LineSettings& settings);

    // One byte from the PC.
    void receive(uint8_t byte);
    void receive(const std::vector<uint8_t>& bytes);
    // The line has been quiet for a while (the transport decides how long).
    void lineIdle();

    // The bytes to send, oldest first; taking them empties the queue.
    std::vector<OutputChunk> takeOutput();

    // By name as parseFault() reads it ("late", "reject-once=3"); "reject-once" alone only
    // switches off. False for a name no mode knows.
    bool setFault(std::string_view name, bool on = true);
    // A mode's fault by its enum (CommandFault::Late, UpdateFault::RejectOnce).
    template <ModeFault F> void setFault(F fault, bool on = true) {
        faults_.set(faultEntry(fault), on);
    }
    template <ModeFault F> void setFault(F fault, int line, bool on = true) {
        faults_.set(faultEntry(fault), line, on);
    }
    // For a fault with a line: on for any line.
    template <ModeFault F> bool hasFault(F fault) const { return faults_.on(faultEntry(fault)); }
    template <ModeFault F> bool hasFault(F fault, int line) const {
        return faults_.on(faultEntry(fault), line);
    }
    // Whether `line` comes after the first of the fault's lines.
    template <ModeFault F> bool pastLine(F fault, int line) const {
        return faults_.past(faultEntry(fault), line);
    }
    // For a fault that is on: counts one more of what it counts; their number since it was
    // switched on (FaultSwitch::count).
    template <ModeFault F> int countForFault(F fault) { return faults_.count(faultEntry(fault)); }
    void clearFaults() { faults_.clear(); }
    // The faults that are on as names, in table order: "bad-checksum", "reject-once=3".
    std::vector<std::string> faultSettings() const;
    // Delay of a late reply, seconds; by default longer than the usual 3 s time-out.
    double lateDelay() const { return lateDelay_; }
    void setLateDelay(double seconds) { lateDelay_ = seconds; }
    static constexpr double defaultLateDelay = 5.0;
    // How much later the second of a doubled answer (answer-twice) comes: on a real line
    // about a millisecond, not in one go with the first.
    double twiceDelay() const { return twiceDelay_; }
    void setTwiceDelay(double seconds) { twiceDelay_ = seconds; }
    static constexpr double defaultTwiceDelay = 0.001;

    // What the board has taken in: the remote keys in order, and every request it accepted
    // (keys, query and all others) in order.
    struct Command {
        uint8_t zekoNo;
        uint16_t cmdItem;
        uint16_t value;
        bool operator==(const Command&) const = default;
    };
    const std::vector<uint16_t>& keys() const { return keys_; }
    const std::vector<Command>& commandLog() const { return commandLog_; }
    // For the command mode: a request it accepted, and whether it carried a remote key.
    void logCommand(const Command& command, bool key);

    // The frame log: every frame received (answered or not), every chunk queued, every run
    // of unframed bytes; the entries not yet taken, oldest first.
    const std::vector<LineEvent>& frameLog() const { return log_; }
    // Takes the entries out of the log (a transport that prints them keeps memory flat).
    std::vector<LineEvent> takeEvents();

    // Hands the line to another protocol, from the next byte on. Each mode's header has a
    // start function that says so in the log too (startUpdate(), startDdcEcho(), ...).
    void enterMode(std::unique_ptr<BoardMode> mode);
    // Name of the current mode: "command", "update".
    const char* modeName() const;
    // Bits a byte takes on the line in the current mode (for pacing the line).
    int bitsPerByte() const { return (nextMode_ ? nextMode_ : mode_)->bitsPerByte(); }

    // The image of the last update whose end record arrived: flat from address 0 up to the
    // highest address written, bytes never written 0xFF. Empty before any update ended.
    // The DDC modes store here too when the line goes quiet after a transfer: the echo mode
    // the bytes of the transfer, the DVI/LVDS mode its whole 32 KiB memory; the bootstrap
    // mode the main file it took.
    std::vector<uint8_t> storedImage() const { return storedImage_.flat(); }
    // Its length, without making it flat.
    uint64_t storedImageSize() const { return storedImage_.size(); }
    // How many times an image has been stored since the board started.
    int storeCount() const { return storeCount_; }
    const UpdateReport& lastUpdate() const { return lastUpdate_; }

    // For modes: queue raw bytes.
    void send(std::vector<uint8_t> bytes, double delay = 0.0, bool followsRead = false);
    // The answer to a record or byte of a transfer: with answer-twice the same bytes follow
    // once more, twiceDelay() later.
    void sendAnswer(std::vector<uint8_t> bytes);
    void logEvent(LineEvent::Kind kind, std::vector<uint8_t> bytes);
    void note(std::string text);
    // For the update mode: what it reports, and the image it stores at an end record.
    UpdateReport& updateReport() { return lastUpdate_; }
    void storeImage(const FlashImage& image);

    // The record file system.
    RecordFileSystem& records() { return records_; }
    const RecordFileSystem& records() const { return records_; }

private:
    // Takes up the mode handed over by enterMode().
    void switchMode();

    uint8_t zekoNo_;
    LineSettings lineSettings_;
    std::unique_ptr<BoardMode> mode_;
    std::unique_ptr<BoardMode> nextMode_;
    bool inMode_ = false; // a mode is handling a byte or the quiet line
    std::vector<OutputChunk> output_;
    FaultSwitch faults_;
    double lateDelay_ = defaultLateDelay;
    double twiceDelay_ = defaultTwiceDelay;
    std::vector<uint16_t> keys_;
    std::vector<Command> commandLog_;
    std::vector<LineEvent> log_;
    UpdateReport lastUpdate_;
    FlashImage storedImage_;
    int storeCount_ = 0;
    RecordFileSystem records_;
};

} // namespace kestavon::sim
