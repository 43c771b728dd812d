// A ZEKO board as seen from its serial line: it takes the PC's bytes one at a time and
// queues the bytes it sends back. No I/O of its own; a transport (the in-memory loopback or
// zeko-sim's pseudo-terminal) moves the bytes and keeps the time.
#pragma once

#include "CommandFrame.h"
#include "FlashImage.h"
#include "RecordFileSystem.h"
#include "SerialPort.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// How the board's replies go wrong, switched on and off by name at run time. The first
// group spoils the reply frames of the command link, the second the answers to update
// records; those marked "line" act on one data line of the update, named as "name=N".
enum class Fault {
    Silent,      // no reply
    ShortReply,  // only the first bytes of the reply
    BadChecksum, // byte 7 off by one
    BadStart,    // 55 AA in place of AA 55
    BadEnd,      // FF 00 in place of FE 00
    NoEcho,      // a command high byte that is neither the request's nor 0x34..0x36
    Surplus,     // a correct frame, then further bytes while the PC reads it
    LongReply,   // a correct frame and further bytes in one go
    Late,        // the reply only after lateDelay() seconds

    RejectOnce,   // line: data line N rejected at its first sending only
    RejectAlways, // line: data line N rejected at every sending
    SilentAfter,  // line: no answer to any record after data line N
    AnswerTwice,  // every answer sent twice, the second twiceDelay() later (update, DDC, DVI)
    EchoShort,    // ring acknowledgement: only the first 3 bytes of the echo

    // DDC echo, "name=N" with N the byte of the transfer, from 1:
    WrongEcho,   // byte N echoed with every bit inverted
    NoEchoAfter, // no echo for the bytes after byte N
    EchoTwice,   // byte N echoed twice
    // DVI/LVDS records, "name=N" with N the record of the transfer, from 1:
    NakRecord,   // F5 to record N, a good one; its data is not stored
    NoAnswer,    // no answer to record N
    TwoAnswers,  // FA FA to record N
    OtherAnswer, // 00 to record N, neither FA nor F5

    // Bootstrap mode; "line" faults here take a loader byte index or a main-file line.
    BootWrongId,    // 0xA5 in place of the identification byte 0xD5
    BootSilent,     // no answer to the zero byte
    BootNoEcho,     // line: no echo of secondary-loader byte N (and silence after it)
    BootWrongEcho,  // line: secondary-loader byte N echoed one off
    BootNoStart,    // no start byte after the secondary loader
    BootWrongStart, // 0xCD in place of the start byte 0xCC
    BootRefuseLine, // line: main-file line N (from 1) refused with 0x00
    BootNoAnswer,   // line: no answer to main-file line N

    // Named "name=N": the N-th command of its kind, counted from when the fault was switched
    // on, is refused (not carried out, answered without the command's echo).
    RejectRewind,
    RejectFind,
    RejectRead,
    RejectWrite,
    RejectDelete,
    RejectCreate,
    MuteAfter, // "=N": no reply to any command after the N-th (nor carried out)
};

// Which of the board's answers a fault spoils.
enum class FaultArea { Command, Update, Ddc, DviLvds, Bootstrap, Records };

struct FaultName {
    Fault fault;
    const char* name;
    const char* description;
    FaultArea area = FaultArea::Command;
    bool takesLine = false; // named "name=N" with a number N >= 0 (data line, command count)
};

// The fault table: "silent", "short-reply", "bad-checksum", ..., "reject-once", ...
const std::vector<FaultName>& faultNames();
// A plain table name, without "=N".
std::optional<Fault> faultByName(std::string_view name);
const char* faultName(Fault fault);

// A fault as given by name: "bad-checksum", or "reject-once=3" for one with a line.
struct FaultSetting {
    Fault fault;
    std::optional<int> line; // set exactly when the fault takes a line
    bool operator==(const FaultSetting&) const = default;
};
// nullopt for an unknown name, a line fault without "=N", or "=N" on one without.
std::optional<FaultSetting> parseFault(std::string_view text);
// "reject-once=N" for a line fault, else the name: how the table lists a fault.
std::string faultUsage(const FaultName& entry);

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

// The command link: 10-byte request frames, one 10-byte reply each.
class CommandMode : public BoardMode {
public:
    const char* name() const override { return "command"; }
    void receive(BoardModel& board, uint8_t byte) override;
    void lineIdle(BoardModel& board) override;

    // Whether the board can read bytes sent with `settings`: 9600 baud, 8 data bits, 1 stop
    // bit, with or without even parity.
    static bool readable(const LineSettings& settings);

private:
    // A byte that belongs to no frame; logged in runs.
    void addGarbage(BoardModel& board, uint8_t byte);
    void flushGarbage(BoardModel& board);
    void handleFrame(BoardModel& board, const Frame& request);

    std::vector<uint8_t> garbage_; // bytes before the next frame start
    std::vector<uint8_t> frame_;   // the frame being received, from AA 55
};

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

    // Faults stay on until switched off. A line fault is on for the lines given; switching
    // it off without a line clears all of its lines.
    void setFault(Fault fault, bool on = true);
    void setFault(Fault fault, int line, bool on = true);
    // By name as parseFault() reads it ("late", "reject-once=3"); "reject-once" alone only
    // switches off. False for a name it does not know.
    bool setFault(std::string_view name, bool on = true);
    // For a line fault: on for any line.
    bool hasFault(Fault fault) const { return faults_.count(fault) != 0; }
    bool hasFault(Fault fault, int line) const;
    // silent-after: whether line `line` comes after one of its lines.
    bool silentAt(int line) const;
    // For a line fault: whether `line` comes after the first of its lines.
    bool pastLine(Fault fault, int line) const;
    void clearFaults();
    // The faults that are on, line faults included while any of their lines is.
    const std::set<Fault>& faults() const { return faults_; }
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

    // The frame log: every frame received (answered or not), every chunk queued, every run
    // of unframed bytes; the entries not yet taken, oldest first.
    const std::vector<LineEvent>& frameLog() const { return log_; }
    // Takes the entries out of the log (a transport that prints them keeps memory flat).
    std::vector<LineEvent> takeEvents();

    // Hands the line to another protocol, from the next byte on.
    void enterMode(std::unique_ptr<BoardMode> mode);
    // Name of the current mode: "command", "update".
    const char* modeName() const;

    // From the next byte on the board waits for a firmware update at `baudRate` (8 data
    // bits, 1 stop bit; even parity, or none: a pseudo-terminal drops the parity bit).
    void startUpdate(int32_t baudRate, UpdateAck ack);
    // The image of the last update whose end record arrived: flat from address 0 up to the
    // highest address written, bytes never written 0xFF. Empty before any update ended.
    // The DDC modes store here too when the line goes quiet after a transfer: the echo mode
    // the bytes of the transfer, the DVI/LVDS mode its whole 32 KiB memory.
    std::vector<uint8_t> storedImage() const { return storedImage_.flat(); }
    // Its length, without making it flat.
    uint64_t storedImageSize() const { return storedImage_.size(); }
    // How many times an image has been stored since the board started.
    int storeCount() const { return storeCount_; }
    const UpdateReport& lastUpdate() const { return lastUpdate_; }

    // From the next byte on the board's processor is in its serial bootstrap mode: it waits
    // for the zero byte at 56000,n,8,1 (BootstrapMode.h). The main file it takes is stored
    // like an update's image.
    void startBootstrap();
    // Bits a byte takes on the line in the current mode (for pacing the line).
    int bitsPerByte() const { return (nextMode_ ? nextMode_ : mode_)->bitsPerByte(); }

    // For modes: queue a reply frame, as the switched-on faults make it.
    void sendReply(const Frame& reply, const Frame& request);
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

    // For the command mode: a request frame addressed to this board (its number or 0). The
    // command is remembered; returns the reply value, or nullopt when the board refuses it.
    std::optional<uint16_t> executeCommand(const Frame& request);
    // For the command mode: whether the board has gone silent (mute-after); counts
    // the command.
    bool silentFromHere();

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
    std::set<Fault> faults_;
    std::map<Fault, std::set<int>> faultLines_;
    double lateDelay_ = defaultLateDelay;
    double twiceDelay_ = defaultTwiceDelay;
    std::vector<uint16_t> keys_;
    std::vector<Command> commandLog_;
    std::vector<LineEvent> log_;
    UpdateReport lastUpdate_;
    FlashImage storedImage_;
    int storeCount_ = 0;
    RecordFileSystem records_;
    int commandsSinceMute_ = 0;
};

} // namespace kestavon::sim
