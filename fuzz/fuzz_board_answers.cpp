// The program's side of the firmware update (addressed and in the ring), the DDC byte
// download, the DVI/LVDS download and the bootstrap (up to four boards), each against the
// board model over the in-memory port on a manual clock, with a line that loses, delays,
// doubles and corrupts the board's answers and brings noise at any time, all as the input
// says. One property per run: whenever the operation reports success (no message; for the
// DVI/LVDS download with the count of every block file; for the bootstrap a board that ends
// " OK "), the board holds exactly what the file holds; and the DVI/LVDS count never claims
// more blocks than the board holds, after a failure either.
//
// What the line may do is what a program cannot tell from the board's own answers, and no
// more:
// - Late: an answer comes at most a little less than the shortest record's wire time after
//   the record has reached the board; a copy, and the board's own second answer, no later
//   than that after the first of them that comes. A program tells noise that came before
//   the board's answer from the answer only because the answer then comes while the next
//   record is still on its way (or while the line must stay quiet after the last); an answer
//   later than that would be indistinguishable from the next record's.
// - Lost: nothing comes on that line any more, neither answers nor noise. A byte that came
//   in place of a lost answer would be the answer as far as any program can tell; for the
//   same reason a board that leaves answers out by a fault of its own (silent-after,
//   echo-short, no-answer, no-echo-after, boot-silent, boot-no-echo, boot-no-start,
//   boot-no-answer) gets no noise on its line.
// - Corrupted: never into an answer that takes a record the board refused (FF of the
//   addressed update, FA of the DVI/LVDS download, FC to FF of the bootstrap), and never the
//   FF with which the ring marks a refused record. The DDC board keeps every byte it hears,
//   whatever it echoes, so any echo may be corrupted there.
// Noise and copies may hold any bytes: the board's real answer always follows them.
//
// Input: byte 0 the operation (bits 0 to 2) and its line, bytes 1 to 8 the board's own
// faults, then the file, the noise (a count, then five bytes each), and one action of three
// bytes for each chunk the boards send, in the order they send them (where the input ends,
// the line is good).
#include "BoardModel.h"
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "BootstrapMode.h"
#include "CommLink.h"
#include "DdcDownload.h"
#include "DdcEchoMode.h"
#include "DviLvdsDownload.h"
#include "DviLvdsMode.h"
#include "FirmwareUpdate.h"
#include "FuzzCheck.h"
#include "IntelHex.h"
#include "LoopbackPort.h"
#include "NumberText.h"
#include "RecordingPanel.h"
#include "UpdateMode.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

using namespace kestavon;
using namespace kestavon::sim;
using kestavon::test::RecordingPanel;

namespace {

using Bytes = std::vector<uint8_t>;

// The input read from the front; past its end every byte is 0 (no fault, a good line).
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    uint8_t next() {
        if (left_ == 0) {
            return 0;
        }
        --left_;
        return *data_++;
    }
    Bytes take(size_t n) {
        Bytes bytes;
        for (size_t i = 0; i < n; ++i) {
            bytes.push_back(next());
        }
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t left_;
};

// A fault byte: top bit set, off; else on for line (record, byte) `first` + byte % span.
std::optional<int> lineOf(uint8_t byte, int span, int first = 0) {
    if ((byte & 0x80) != 0) {
        return std::nullopt;
    }
    return first + byte % span;
}

template <sim::ModeFault F>
void setLineFault(BoardModel& board, F fault, uint8_t byte, int span, int first = 0) {
    if (const auto line = lineOf(byte, span, first)) {
        board.setFault(fault, *line);
    }
}

// Whether turning the board's `from` into `to` would make a refusal look like an acceptance.
using Guard = bool (*)(uint8_t from, uint8_t to);
bool addressedGuard(uint8_t from, uint8_t to) {
    return from != sim::update::ackAccepted && to == sim::update::ackAccepted;
}
bool ringGuard(uint8_t from, uint8_t to) {
    return from == sim::update::echoRejected && to != sim::update::echoRejected;
}
bool dviGuard(uint8_t from, uint8_t to) {
    return from != dvi::ack && to == dvi::ack;
}
bool bootGuard(uint8_t from, uint8_t to) {
    return from < sim::boot::answerOther && to >= sim::boot::answerOther;
}

// Noise that comes `offset` seconds after the `afterByte`-th byte written (from 0) has
// reached the board.
struct Noise {
    size_t afterByte;
    double offset;
    Bytes bytes;
};

// What the line does to the answers, for all the boards' lines of a run.
struct LineFaults {
    Reader* actions;
    double maxDelay; // below the wire time of the shortest record
    Guard guard;     // none: any corruption
};

// The line between one board and the PC.
struct Line {
    LoopbackPort* port = nullptr;
    bool lost = false; // an answer was lost: nothing comes any more
    std::vector<Noise> noise;
};

void corrupt(Bytes& bytes, uint8_t where, uint8_t mask, Guard guard) {
    if (bytes.empty()) {
        return;
    }
    uint8_t& byte = bytes[where % bytes.size()];
    const auto to = static_cast<uint8_t>(byte ^ (mask != 0 ? mask : 0x80));
    if (guard == nullptr || !guard(byte, to)) {
        byte = to;
    }
}

// One action of three bytes per chunk: how (bits 0 to 2, and bits 3 to 7 the byte to
// corrupt), an amount (a fraction of the longest delay), a mask (the corruption, or a second
// amount).
void garble(Line& line, const LineFaults& faults, std::vector<OutputChunk>& chunks) {
    std::vector<OutputChunk> out;
    for (OutputChunk& chunk : chunks) {
        const uint8_t how = faults.actions->next();
        const uint8_t amount = faults.actions->next();
        const uint8_t mask = faults.actions->next();
        if (line.lost) {
            break;
        }
        const double delay = faults.maxDelay * amount / 256.0;
        const uint8_t where = how >> 3;
        OutputChunk copy = chunk;
        switch (how & 7) {
        case 1: // lost, and the line dead from here
            line.lost = true;
            line.port->cancelInjectedInput();
            continue;
        case 2: // late
            chunk.delay += delay;
            break;
        case 3: // twice
            copy.delay += delay;
            out.push_back(std::move(chunk));
            chunk = std::move(copy);
            break;
        case 4: // corrupted
            corrupt(chunk.bytes, where, mask, faults.guard);
            break;
        case 5: // late, and twice
            chunk.delay += delay;
            copy.delay = chunk.delay + faults.maxDelay * mask / 256.0;
            out.push_back(std::move(chunk));
            chunk = std::move(copy);
            break;
        case 6: // late and corrupted
            chunk.delay += delay;
            corrupt(chunk.bytes, where, mask, faults.guard);
            break;
        case 7: // twice, the copy corrupted (any way: it is no answer)
            copy.delay += delay;
            corrupt(copy.bytes, where, mask, nullptr);
            out.push_back(std::move(chunk));
            chunk = std::move(copy);
            break;
        default:
            break;
        }
        out.push_back(std::move(chunk));
    }
    // Whatever comes of one answer (the board's own second answer too, and a copy of that)
    // arrives within the shortest record's wire time after the first of it to come: later it
    // would be the next record's answer for any program.
    for (size_t i = 1; i < out.size(); ++i) {
        out[i].delay = std::min(out[i].delay, out[0].delay + faults.maxDelay * 255.0 / 256.0);
    }
    chunks = std::move(out);
}

void attach(Line& line, const LineFaults& faults) {
    line.port->onBoardOutput = [&line, &faults](std::vector<OutputChunk>& chunks) {
        garble(line, faults, chunks);
    };
    line.port->onWrite = [&line](const Bytes& written) {
        if (line.lost) {
            return;
        }
        for (const Noise& n : line.noise) {
            if (n.afterByte + 1 == written.size()) {
                line.port->injectInputAt(line.port->lineFree() + n.offset, n.bytes);
            }
        }
    };
}

// The noise: a count, then per noise the byte it follows (two bytes, modulo 640: the three
// blocks of the DVI/LVDS download take 576), its offset in eighths of a byte time, its
// first byte, and a byte whose bit 0 adds itself as a second byte and whose bits 1 and 2
// choose the line (of the bootstrap's four). A line whose board leaves answers out gets none.
void readNoise(Reader& in, std::array<Line, 4>& lines, double byteTime,
               const std::array<bool, 4>& answersLeftOut) {
    const int count = in.next() % 16;
    for (int i = 0; i < count; ++i) {
        const size_t afterByte = ((static_cast<size_t>(in.next()) << 8) | in.next()) % 640;
        const double offset = byteTime * in.next() / 8.0;
        Bytes bytes{in.next()};
        const uint8_t more = in.next();
        if ((more & 1) != 0) {
            bytes.push_back(more);
        }
        const size_t line = (more >> 1) & 3;
        if (!answersLeftOut[line]) {
            lines[line].noise.push_back({afterByte, offset, std::move(bytes)});
        }
    }
}

// An image of 1 to 48 bytes (a file needs a data record) in records of 1 to 16 data bytes.
Bytes readImage(Reader& in, size_t& perRecord) {
    const size_t length = 1 + in.next() % 48;
    perRecord = 1 + in.next() % 16;
    return in.take(length);
}

QString writeHexFile(const Bytes& image, size_t perRecord) {
    const QString path = fuzz::scratchPath(QStringLiteral("main.h86"));
    fuzz::writeScratchFile(path, test::intelHex(image, perRecord));
    return path;
}

// A run's clock, panel and main port with its line.
struct Rig {
    explicit Rig(BoardModel& board) {
        auto loopback = std::make_unique<LoopbackPort>(board, clock);
        lines[0].port = loopback.get();
        link = std::make_unique<CommLink>(panel, clock, std::move(loopback));
    }
    // Lets the line go quiet, so that a DDC board stores what it took.
    void quiet() {
        lines[0].port->waitForInput(1000);
        lines[0].port->waitForInput(1000);
    }

    ManualClock clock;
    RecordingPanel panel;
    std::array<Line, 4> lines;
    std::unique_ptr<CommLink> link;
};

constexpr int32_t updateRates[] = {9600, 19200, 38400, 115200};

void runUpdate(uint8_t head, Reader& in, bool ring) {
    const int rateIndex = (head >> 3) & 3;
    BoardModel board(1);
    startUpdate(board, updateRates[rateIndex], ring ? UpdateAck::Ring : UpdateAck::Addressed);
    const Bytes own = in.take(8);
    setLineFault(board, UpdateFault::RejectOnce, own[0], 8);
    setLineFault(board, UpdateFault::RejectAlways, own[1], 8);
    setLineFault(board, UpdateFault::SilentAfter, own[2], 8);
    board.setFault(UpdateFault::AnswerTwice, (own[3] & 1) != 0);
    board.setFault(UpdateFault::EchoShort, (own[3] & 2) != 0);
    size_t perRecord = 0;
    const Bytes image = readImage(in, perRecord);

    Rig rig(board);
    rig.panel.fields[Field::Firmware_Update_FileName] = writeHexFile(image, perRecord);
    rig.panel.fields[Field::SerialComm_ZEKONo] = ring ? QStringLiteral("0") : QStringLiteral("1");
    rig.panel.baudrate = rateIndex;
    const LineSettings settings = LineSettings::parse(
        QStringLiteral("%1,e,8,1").arg(QString::number(updateRates[rateIndex])));
    // The end record, 5 bytes, is the shortest.
    const LineFaults faults{&in, settings.wireSeconds(sim::update::overhead),
                            ring ? ringGuard : addressedGuard};
    // The board's own second answer is a copy like the line's: later than the shortest
    // record's wire time it would be the next record's answer as far as any program can tell.
    board.setTwiceDelay(faults.maxDelay * own[4] / 256.0);
    readNoise(in, rig.lines, settings.wireSeconds(1),
              {board.hasFault(UpdateFault::SilentAfter) ||
               (ring && board.hasFault(UpdateFault::EchoShort))});
    attach(rig.lines[0], faults);

    aFirmware_Update(*rig.link);
    if (rig.panel.messages.isEmpty()) {
        FUZZ_CHECK(board.lastUpdate().storedImages > 0);
        FUZZ_CHECK(board.storedImage() == image);
    }
}

void runDdc(uint8_t head, Reader& in) {
    const bool parityNone = (head & 0x08) != 0;
    BoardModel board(1);
    startDdcEcho(board);
    const Bytes own = in.take(8);
    setLineFault(board, DdcEchoFault::WrongEcho, own[0], 32, 1);
    setLineFault(board, DdcEchoFault::NoEchoAfter, own[1], 32, 1);
    setLineFault(board, DdcEchoFault::EchoTwice, own[2], 32, 1);
    const Bytes file = in.take(1 + in.next() % 32);

    Rig rig(board);
    const QString path = fuzz::scratchPath(QStringLiteral("ddc.bin"));
    fuzz::writeScratchFile(path, fuzz::bytes(file.data(), file.size()));
    rig.panel.fields[Field::FileSystem_Filename] = path;
    rig.panel.setCheck(CheckBox::SerialComm_ParityNone, parityNone ? 1 : 0);
    const LineSettings settings = LineSettings::parse(commandLinkSettings(parityNone ? 1 : 0));
    // One byte, echoed: the shortest record is a byte.
    const LineFaults faults{&in, settings.wireSeconds(1), nullptr};
    readNoise(in, rig.lines, settings.wireSeconds(1), {board.hasFault(DdcEchoFault::NoEchoAfter)});
    attach(rig.lines[0], faults);

    aFileSystem_DDCDownload(*rig.link);
    rig.quiet();
    if (rig.panel.messages.isEmpty()) {
        FUZZ_CHECK(board.storeCount() > 0);
        FUZZ_CHECK(board.storedImage() == file);
    }
}

// Block files of up to three blocks: per block its number, a byte its content grows from,
// and a length (128 bytes, or fewer when bit 7 is set).
void runDvi(Reader& in) {
    BoardModel board(1);
    startDviLvds(board);
    const Bytes own = in.take(8);
    setLineFault(board, DviLvdsFault::NakRecord, own[0], 48, 1);
    setLineFault(board, DviLvdsFault::NoAnswer, own[1], 48, 1);
    setLineFault(board, DviLvdsFault::TwoAnswers, own[2], 48, 1);
    setLineFault(board, DviLvdsFault::OtherAnswer, own[3], 48, 1);

    static const QString folder = [] {
        const QString path = fuzz::scratchPath(QStringLiteral("ddc"));
        QDir().mkpath(path);
        return path;
    }();
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        dir.remove(name);
    }
    Bytes memory(dvi::memorySize, dvi::erased);
    std::vector<int> blocks;
    std::vector<int> whole; // the blocks of 128-byte files, the only ones counted
    const int blockCount = 1 + in.next() % 3;
    for (int i = 0; i < blockCount; ++i) {
        const int block = in.next();
        const uint8_t seed = in.next();
        const uint8_t length = in.next();
        if (std::find(blocks.begin(), blocks.end(), block) != blocks.end()) {
            continue;
        }
        blocks.push_back(block);
        const int shortBy = (length & 0x80) != 0 ? length & 0x7F : 0;
        if (shortBy == 0) {
            whole.push_back(block);
        }
        Bytes content(static_cast<size_t>(dvi::blockLength - shortBy));
        for (size_t k = 0; k < content.size(); ++k) {
            content[k] = static_cast<uint8_t>(seed + k * (seed | 1));
        }
        std::copy(content.begin(), content.end(),
                  memory.begin() + static_cast<std::ptrdiff_t>(block * dvi::blockLength));
        fuzz::writeScratchFile(
            dir.filePath(QStringLiteral("x%1_b.bin").arg(block, 2, 16, QLatin1Char('0'))),
            fuzz::bytes(content.data(), content.size()));
    }

    Rig rig(board);
    rig.panel.fields[Field::DDCFiles_Pathname] = folder;
    const LineSettings settings = LineSettings::parse(dvi::lineSettings);
    const LineFaults faults{&in, settings.wireSeconds(dvi::recordLength), dviGuard};
    readNoise(in, rig.lines, settings.wireSeconds(1), {board.hasFault(DviLvdsFault::NoAnswer)});
    attach(rig.lines[0], faults);

    aDVILVDS_Download(*rig.link);
    rig.quiet();
    const QString summary = QStringLiteral("Übertragene DDC Datensätze: ");
    if (rig.panel.messages.isEmpty()) {
        FUZZ_CHECK(rig.panel.term == summary + numberText(static_cast<qint64>(blocks.size())));
        FUZZ_CHECK(board.storeCount() > 0);
        FUZZ_CHECK(board.storedImage() == memory);
    }
    // After a failure too the count claims blocks sent whole: the board holds as many.
    if (rig.panel.term.startsWith(summary)) {
        const Bytes stored = board.storedImage();
        int held = 0;
        for (const int block : whole) {
            const auto at = static_cast<std::ptrdiff_t>(block * dvi::blockLength);
            held += stored.size() == memory.size() &&
                    std::equal(memory.begin() + at, memory.begin() + at + dvi::blockLength,
                               stored.begin() + at);
        }
        FUZZ_CHECK(rig.panel.term.mid(summary.size()).trimmed().toInt() <= held);
    }
}

// Bits 3 to 6 of the head: the ports COM1 to COM4 that are missing. Per board two fault
// bytes: which fault, and its line.
void runBootstrap(uint8_t head, Reader& in) {
    std::array<BoardModel, BootGroup::slotCount> boards;
    const Bytes own = in.take(8);
    for (size_t b = 0; b < boards.size(); ++b) {
        BoardModel& board = boards[b];
        startBootstrap(board);
        const uint8_t kind = own[2 * b];
        const int line = own[2 * b + 1] % 16;
        switch (kind % 9) {
        case 1:
            board.setFault(BootstrapFault::WrongId);
            break;
        case 2:
            board.setFault(BootstrapFault::Silent);
            break;
        case 3:
            board.setFault(BootstrapFault::NoEcho, line);
            break;
        case 4:
            board.setFault(BootstrapFault::WrongEcho, line);
            break;
        case 5:
            board.setFault(BootstrapFault::NoStart);
            break;
        case 6:
            board.setFault(BootstrapFault::WrongStart);
            break;
        case 7:
            board.setFault(BootstrapFault::RefuseLine, line + 1);
            break;
        case 8:
            board.setFault(BootstrapFault::NoAnswer, line + 1);
            break;
        default:
            break;
        }
    }
    SecondaryLoader loader;
    loader.BootSecondary = in.take(1 + in.next() % 8);
    loader.BootSecondaryLast = static_cast<int16_t>(loader.BootSecondary.size() - 1);
    size_t perRecord = 0;
    const Bytes image = readImage(in, perRecord);

    Rig rig(boards[0]);
    size_t next = 1;
    BootGroup group(*rig.link, [&]() -> std::unique_ptr<SerialPort> {
        auto port = std::make_unique<LoopbackPort>(boards[next], rig.clock);
        rig.lines[next++].port = port.get();
        return port;
    });
    for (size_t k = 0; k < rig.lines.size(); ++k) {
        rig.lines[k].port->setDevicePresent((head >> (3 + k) & 1) == 0);
    }
    rig.panel.fields[Field::Firmware_Update_FileName] = writeHexFile(image, perRecord);
    const LineSettings settings = LineSettings::parse(QString::fromLatin1(sim::boot::lineSettings));
    // The zero byte and each loader byte are answered alone: the shortest record is a byte.
    const LineFaults faults{&in, settings.wireSeconds(1), bootGuard};
    std::array<bool, 4> answersLeftOut{};
    for (size_t k = 0; k < boards.size(); ++k) {
        for (const BootstrapFault f : {BootstrapFault::Silent, BootstrapFault::NoEcho,
                                       BootstrapFault::NoStart, BootstrapFault::NoAnswer}) {
            answersLeftOut[k] = answersLeftOut[k] || boards[k].hasFault(f);
        }
    }
    readNoise(in, rig.lines, settings.wireSeconds(1), answersLeftOut);
    for (Line& line : rig.lines) {
        attach(line, faults);
    }

    aBootstrab_Download(group, loader);
    for (int k = 1; k <= BootGroup::slotCount; ++k) {
        if (group.state(k) == bootDone) {
            const BoardModel& board = boards[static_cast<size_t>(k - 1)];
            FUZZ_CHECK(board.storeCount() > 0);
            FUZZ_CHECK(board.storedImage() == image);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const uint8_t head = in.next();
    switch ((head & 7) % 5) {
    case 0:
        runUpdate(head, in, false);
        break;
    case 1:
        runUpdate(head, in, true);
        break;
    case 2:
        runDdc(head, in);
        break;
    case 3:
        runDvi(in);
        break;
    default:
        runBootstrap(head, in);
        break;
    }
    return 0;
}
