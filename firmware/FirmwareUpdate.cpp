#include "FirmwareUpdate.h"

#include "FileAccess.h"
#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kestavon {

namespace {

// Bytes the byte total holds for the end record and the two safety lines.
constexpr int32_t endRecordLength = update::endRecordBytes;
constexpr int32_t safetyLinesLength = 2 * update::safetyLineBytes;
// Times this close count as equal: a clock that adds up its steps may come out a hair short.
constexpr double timeTolerance = 1e-6;

bool ringMode(CommLink& link) {
    return zekoNoField(link.panel()) == 0;
}

// Sends one item as a record: the first character (the colon) is skipped, then every pair
// of characters is one byte; a last character without a partner is not sent. `record` gets
// the bytes sent. The character position is 8-bit, as the board's loader counts: a line of
// 255 characters or more is refused once its 127th byte has gone.
void sendLine(SerialPort& port, const QString& item, qint64 lineNumber, const QString& path,
              std::vector<uint8_t>& record) {
    record.clear();
    for (int position = 2; position < item.size(); position += 2) {
        // Positions count from 1: the pair at `position` is item[position - 1], item[position].
        const uint8_t byte = hexPair(item[position - 1], item[position]);
        port.writeByte(byte);
        record.push_back(byte);
        if (position + 2 > std::numeric_limits<uint8_t>::max()) {
            throw KestavonError(
                QStringLiteral("Zeile %1 der Datei \"%2\" ist zu lang: eine Zeile darf höchstens "
                               "253 Zeichen (126 Bytes) haben.")
                    .arg(QString::number(lineNumber), shownName(path)));
        }
    }
}

// Where the update stands with the board's answers: the record just sent and the answer
// last taken, so that a left-over of one exchange is never charged to the next.
struct Exchange {
    std::vector<uint8_t> record;
    std::optional<uint8_t> lastAnswer; // addressed
    size_t longest = 0;                // bytes of the longest record sent
    qint64 lineNumber = 0;             // 0: the opening safety line
    QString path;
    int linesSent = 0;   // the file's lines sent, each counted once
    int linesResent = 0; // the sendings of a rejected line beyond its first
};

[[noreturn]] void strayAnswer(CommLink& link, const Exchange& x) {
    link.closeMainPort();
    const QString where = x.lineNumber > 0 ? QStringLiteral("bei Zeile %1").arg(x.lineNumber)
                                           : QStringLiteral("vor der ersten Zeile");
    throw KestavonError(
        QStringLiteral("Kommunikationsfehler %1 der Datei \"%2\": eine Antwort der Platine kam "
                       "zu früh, doppelt oder verfälscht und lässt sich keiner Zeile sicher "
                       "zuordnen. Das Update wurde abgebrochen; die Firmware ist nicht "
                       "vollständig.")
            .arg(where, x.path));
}

// Reads what comes before the board can have heard the whole record written from `sentAt`
// on. An addressed answer that came twice (the same byte again, late) is dropped; anything
// else means an answer may be charged to the wrong record, and the update ends. In the ring
// the echo begins once the first byte has crossed the line, so nothing may come before it.
void takeLeftOvers(CommLink& link, const Exchange& x, bool ring, double sentAt, int window,
                   CommLink::Then then) {
    for (const uint8_t b : link.takeEarlyBytes(link.Serialcomm(), sentAt, window, then)) {
        if (ring || b != x.lastAnswer) {
            strayAnswer(link, x);
        }
    }
}

// The ring's echo is the record itself, with 0xFF at byte 3 where a board rejects it: an
// echo that differs elsewhere belongs to another record. An echo cut short by the deadline
// is judged by the time-out.
bool echoMatches(const std::vector<uint8_t>& echo, const std::vector<uint8_t>& record) {
    if (echo.size() < record.size()) {
        return true;
    }
    for (size_t i = 0; i < record.size(); ++i) {
        if (echo[i] != record[i] &&
            !(i == update::posEchoVerdict && echo[i] == update::echoRejected)) {
            return false;
        }
    }
    return true;
}

// Awaits the answer to x.record, written from `sentAt` on. The deadline has just been set.
LineAck awaitAnswer(CommLink& link, Exchange& x, double sentAt) {
    // The device number chooses the acknowledgement; it is read once for each.
    const bool ring = ringMode(link);
    const int length = static_cast<int>(x.record.size());
    takeLeftOvers(link, x, ring, sentAt, ring ? 1 : length, CommLink::Then::AwaitAnswer);
    if (ring) {
        std::vector<uint8_t> echo;
        const bool taken = aFirmware_RxRingACK(link, static_cast<uint8_t>(length), &echo);
        // The echo ends no earlier than the record's last byte has crossed the line: one
        // whole before then is a left-over (a doubled echo), however well it matches.
        const bool wholeTooEarly =
            echo.size() >= x.record.size() &&
            link.steadyNow() <
                sentAt + link.Serialcomm().settings().wireSeconds(length) - timeTolerance;
        if (wholeTooEarly || !echoMatches(echo, x.record)) {
            strayAnswer(link, x);
        }
        return taken ? LineAck::Accepted : LineAck::Rejected;
    }
    uint8_t answer = 0;
    const LineAck ack = addressedAck(link, &answer);
    if (ack != LineAck::NoAnswer) {
        x.lastAnswer = answer;
    }
    return ack;
}

// The safety line, judged as the board must have meant it.
bool sendSafetyLine(CommLink& link, Exchange& x, int32_t Firmwarelength) {
    const std::array<uint8_t, update::safetyLineBytes> line = safetyLine(Firmwarelength);
    x.record.assign(line.begin(), line.end());
    x.longest = std::max(x.longest, x.record.size());
    const double sentAt = link.steadyNow();
    for (uint8_t byte : line) {
        link.Serialcomm().writeByte(byte);
    }
    link.Serialcomm_Timer_Start(timeoutField(link.panel()));
    const bool taken = awaitAnswer(link, x, sentAt) == LineAck::Accepted;
    return taken && !(ringMode(link) && link.Serialcomm_Timer_Timeout());
}

// Sends the item until the board accepts it, it stops answering, or it has rejected it
// maxSendingsPerLine times (that throws). Returns the bytes of the last sending.
qint64 sendAcknowledgedLine(CommLink& link, Exchange& x, const QString& item) {
    for (int sending = 1;; ++sending) {
        const double sentAt = link.steadyNow();
        sendLine(link.Serialcomm(), item, x.lineNumber, x.path, x.record);
        x.longest = std::max(x.longest, x.record.size());
        link.Serialcomm_Timer_Start(timeoutField(link.panel()));
        if (awaitAnswer(link, x, sentAt) != LineAck::Rejected) {
            ++x.linesSent;
            x.linesResent += sending - 1;
            return static_cast<qint64>(x.record.size());
        }
        if (sending == maxSendingsPerLine) {
            // Unlike the other failures this one leaves no port open behind it.
            link.closeMainPort();
            throw KestavonError(
                QStringLiteral("Die Platine hat Zeile %1 der Datei \"%2\" %3-mal abgelehnt. Das "
                               "Update wurde abgebrochen; die Firmware ist nicht vollständig.")
                    .arg(QString::number(x.lineNumber), shownName(x.path),
                         QString::number(maxSendingsPerLine)));
        }
    }
}
// The board is told to start its update loader; after its reply it needs a moment before
// it listens at the update rate. Without a correct reply the update goes on at once. The
// port stays open through the pause, quiet: a program that took it meanwhile would send its
// frames into the board's update loader.
void startCommand(CommLink& link) {
    const int32_t code = update::rateOfOption(link.panel().selectedBaudrate()).code;
    if (link.SendTxDBuffer(zekoNoField(link.panel()), cmdFirmwareStart, code)) {
        link.Serialcomm_Timer_Start(update::startPauseSeconds);
        link.waitForDeadline();
    }
}

} // namespace

std::array<uint8_t, update::safetyLineBytes> safetyLine(int32_t Firmwarelength) {
    std::array<uint8_t, update::safetyLineBytes> line = {update::safetyLength, 0x00, 0x00,
                                                         update::typeSafety};
    auto length = static_cast<uint32_t>(Firmwarelength);
    for (int i = update::posData; i < update::posData + update::safetyLength; ++i) {
        line[i] = static_cast<uint8_t>(length & 0xFF);
        length >>= 8;
    }
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        sum += line[i];
    }
    line.back() = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    return line;
}

bool aFirmware_SendSafetyLine(CommLink& link, int32_t Firmwarelength) {
    Exchange x;
    return sendSafetyLine(link, x, Firmwarelength);
}

bool aFirmware_RxRingACK(CommLink& link, const uint8_t& txCharThisLine,
                         std::vector<uint8_t>* echo) {
    SerialPort& port = link.Serialcomm();
    link.waitForBytes(port, txCharThisLine);
    bool result = true;
    if (port.bytesWaiting() > 3) {
        // Everything that comes while it is read belongs to the echo; only byte 3 counts.
        for (int index = 0; port.bytesWaiting() > 0; ++index) {
            const uint8_t byte = port.readByte();
            if (echo != nullptr) {
                echo->push_back(byte);
            }
            if (byte == update::echoRejected && index == update::posEchoVerdict) {
                result = false;
            }
        }
    } else {
        discardWaiting(port);
    }
    return result;
}

LineAck addressedAck(CommLink& link, uint8_t* answer) {
    SerialPort& port = link.Serialcomm();
    if (!link.waitForBytes(port, 1)) {
        return LineAck::NoAnswer;
    }
    const uint8_t byte = port.readByte();
    if (answer != nullptr) {
        *answer = byte;
    }
    return byte == update::ackAccepted ? LineAck::Accepted : LineAck::Rejected;
}

namespace {

void runUpdate(CommLink& link, Outcome& outcome) {
    Panel& panel = link.panel();
    std::unique_ptr<TextItemReader> file;
    Exchange x;
    qint64 byteTotal = 0;
    // What the board took, also when the update ends early.
    qint64 fileLines = 0;
    const auto count = [&] {
        outcome.linesSent = x.linesSent;
        outcome.linesResent = x.linesResent;
        outcome.bytesAcknowledged = byteTotal;
        outcome.fileLine = x.lineNumber;
        outcome.fileLines = fileLines;
    };
    try {
        const QString path = fileNameIn(panel, Field::Firmware_Update_FileName);
        // A file that is no Intel-HEX file from start to end would leave a board in its
        // update loader with half an image: it is refused before any port is opened.
        std::unique_ptr<QFile> source = openIntelHexFile(path, EndRecord::Exact, &fileLines);
        const qint64 fileLength = source->size();
        file = std::make_unique<TextItemReader>(std::move(source), path);
        panel.setProgressRange(0, static_cast<float>(fileLength));

        openCommandLink(link);
        link.RxDStatus = 0;
        if (panel.checkState(CheckBox::Firmware_UpdateperRemote) == 1) {
            startCommand(link);
        }
        // The main port switched to the update rate and even parity, whatever the parity box
        // says; what the board sent while it restarted is dropped with the switch.
        openMainPort(link,
                     QString::fromLatin1(update::rateOfOption(panel.selectedBaudrate()).text) +
                         QStringLiteral(",e,8,1"));

        // Counted in 64 bits: a file of several gigabytes must not overflow them. The
        // closing safety line carries the byte total's low 32 bits, as the board counts.
        qint64 lineCounter = 0;
        x.path = path;
        link.Serialcomm_Timer_Start(timeoutField(link.panel()));
        if (sendSafetyLine(link, x, update::openingLength)) {
            while (!file->atEnd() && !link.Serialcomm_Timer_Timeout()) {
                const QString item = file->next();
                ++lineCounter;
                panel.setProgressValue(static_cast<float>(file->position()));
                showTerm(panel, outcome, sentLineText(lineCounter, item));
                if (isBlankItem(item)) {
                    // Nothing goes out for it, so no board would answer it.
                    continue;
                }
                if (item == endRecord) {
                    // The closing safety line counts the end record that follows it and
                    // both safety lines; the end record's own bytes are added once sent.
                    byteTotal += endRecordLength + safetyLinesLength;
                    x.lineNumber = file->lineNumber();
                    sendSafetyLine(link, x, static_cast<int32_t>(byteTotal));
                    byteTotal -= endRecordLength;
                }
                x.lineNumber = file->lineNumber();
                byteTotal += sendAcknowledgedLine(link, x, withoutTrailingBlanks(item));
            }
            if (!link.Serialcomm_Timer_Timeout()) {
                // An answer that still comes after the last one, within the time the longest
                // record takes, shows that one of the answers may not have been the board's.
                takeLeftOvers(link, x, ringMode(link), link.steadyNow(),
                              static_cast<int>(x.longest), CommLink::Then::Return);
            }
        }
        link.closeMainPort();
        // Complete means read to the file's last character, whatever its line ends are.
        count();
        if (link.Serialcomm_Timer_Timeout()) {
            showMessage(panel, outcome, QStringLiteral("Timeout"));
        } else if (file->position() != fileLength) {
            showMessage(panel, outcome, QStringLiteral("File not complete Transmitted"));
        }
        file.reset();
        panel.setProgressValue(0);
    } catch (const KestavonError& e) {
        // The file is released before the user reads why.
        file.reset();
        count();
        showMessage(panel, outcome, e.description());
    }
}

} // namespace

Outcome aFirmware_Update(CommLink& link) {
    return runOperation(link, [&](Outcome& outcome) { runUpdate(link, outcome); });
}

} // namespace kestavon
