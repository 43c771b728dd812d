#include "FirmwareUpdate.h"

#include "FileAccess.h"
#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <limits>
#include <memory>

namespace kestavon {

namespace {

// Pause after the board took the start command: it restarts into its update loader.
constexpr int32_t startPauseSeconds = 2;
// Place of the record type in a record; an echo with 0xFF there rejects the record.
constexpr int echoTypeIndex = 3;
constexpr uint8_t accepted = 0xFF;
// Bytes the byte total holds for the end record and the two safety lines.
constexpr int32_t endRecordLength = 5;
constexpr int32_t safetyLinesLength = 18;

bool ringMode(CommLink& link) {
    return link.zekoNoField() == 0;
}

// Sends one item as a record: the first character (the colon) is skipped, then every pair
// of characters is one byte; a last character without a partner is not sent. Returns the
// bytes sent. The character position is 8-bit, as the board's loader counts: a line of 255
// characters or more is refused once its 127th byte has gone.
int16_t sendLine(SerialPort& port, const QString& item, qint64 lineNumber, const QString& path,
                 uint8_t& txCharThisLine) {
    int16_t byteCount = 0;
    txCharThisLine = 0;
    for (int position = 2; position < item.size(); position += 2) {
        // Positions count from 1: the pair at `position` is item[position - 1], item[position].
        ++byteCount;
        port.writeByte(hexPair(item[position - 1], item[position]));
        if (position + 2 > std::numeric_limits<uint8_t>::max()) {
            throw KestavonError(
                QStringLiteral("Zeile %1 der Datei \"%2\" ist zu lang: eine Zeile darf höchstens "
                               "253 Zeichen (126 Bytes) haben.")
                    .arg(QString::number(lineNumber), shownName(path)));
        }
        ++txCharThisLine;
    }
    return byteCount;
}

// Sends the item until the board accepts it, it stops answering, or it has rejected it
// maxSendingsPerLine times (that throws). Returns the bytes of the last sending.
int16_t sendAcknowledgedLine(CommLink& link, const QString& item, qint64 lineNumber,
                             const QString& path) {
    for (int sending = 1;; ++sending) {
        uint8_t txCharThisLine = 0;
        const int16_t byteCount =
            sendLine(link.Serialcomm(), item, lineNumber, path, txCharThisLine);
        link.startReplyDeadline();
        const bool rejected = ringMode(link) ? !aFirmware_RxRingACK(link, txCharThisLine)
                                             : addressedAck(link) == LineAck::Rejected;
        if (!rejected) {
            return byteCount;
        }
        if (sending == maxSendingsPerLine) {
            // Unlike the other failures this one leaves no port open behind it.
            link.SerialCommPort(false);
            throw KestavonError(
                QStringLiteral("Die Platine hat Zeile %1 der Datei \"%2\" %3-mal abgelehnt. Das "
                               "Update wurde abgebrochen; die Firmware ist nicht vollständig.")
                    .arg(QString::number(lineNumber), shownName(path),
                         QString::number(maxSendingsPerLine)));
        }
    }
}

// The board is told to start its update loader; after its reply it needs a moment before
// it listens at the update rate. Without a correct reply the update goes on at once.
void startCommand(CommLink& link) {
    const int32_t code = updateRate(link.panel().selectedBaudrate()).code;
    if (link.SendTxDBuffer(link.zekoNoField(), cmdFirmwareStart, code)) {
        link.SerialCommPort(false);
        link.Serialcomm_Timer_Start(startPauseSeconds);
        link.waitForDeadline();
    }
}

} // namespace

UpdateRate updateRate(int selectedBaudrate) {
    switch (selectedBaudrate) {
    case 1:
        return {QStringLiteral("19200"), 4};
    case 2:
        return {QStringLiteral("38400"), 8};
    case 3:
        return {QStringLiteral("115200"), 12};
    default:
        return {QStringLiteral("9600"), 0};
    }
}

std::array<uint8_t, 9> safetyLine(int32_t Firmwarelength) {
    std::array<uint8_t, 9> line = {0x04, 0x00, 0x00, 0x80};
    auto length = static_cast<uint32_t>(Firmwarelength);
    for (int i = 4; i < 8; ++i) {
        line[i] = static_cast<uint8_t>(length & 0xFF);
        length >>= 8;
    }
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += line[i];
    }
    line[8] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    return line;
}

bool aFirmware_SendSafetyLine(CommLink& link, int32_t Firmwarelength) {
    SerialPort& port = link.Serialcomm();
    const std::array<uint8_t, 9> line = safetyLine(Firmwarelength);
    for (uint8_t byte : line) {
        port.writeByte(byte);
    }
    link.startReplyDeadline();
    if (ringMode(link)) {
        const auto sent = static_cast<uint8_t>(line.size());
        const bool echoed = aFirmware_RxRingACK(link, sent);
        return echoed && !link.Serialcomm_Timer_Timeout();
    }
    return link.waitForBytes(port, 1) && port.readByte() == accepted;
}

bool aFirmware_RxRingACK(CommLink& link, const uint8_t& txCharThisLine) {
    SerialPort& port = link.Serialcomm();
    link.waitForBytes(port, txCharThisLine);
    bool result = true;
    if (port.bytesWaiting() > 3) {
        // Everything that comes while it is read belongs to the echo; only byte 3 counts.
        for (int index = 0; port.bytesWaiting() > 0; ++index) {
            if (port.readByte() == accepted && index == echoTypeIndex) {
                result = false;
            }
        }
    } else {
        discardWaiting(port);
    }
    return result;
}

LineAck addressedAck(CommLink& link) {
    SerialPort& port = link.Serialcomm();
    if (!link.waitForBytes(port, 1)) {
        return LineAck::NoAnswer;
    }
    return port.readByte() == accepted ? LineAck::Accepted : LineAck::Rejected;
}

void aFirmware_Update(CommLink& link) {
    Panel& panel = link.panel();
    std::unique_ptr<TextItemReader> file;
    try {
        const QString path = fileNameIn(panel, Field::Firmware_Update_FileName);
        // A file that is no Intel-HEX file from start to end would leave a board in its
        // update loader with half an image: it is refused before any port is opened.
        std::unique_ptr<QFile> source = openIntelHexFile(path);
        const qint64 fileLength = source->size();
        file = std::make_unique<TextItemReader>(std::move(source), path);
        panel.setProgressRange(0, static_cast<float>(fileLength));

        link.SerialCommPort(true);
        link.RxDStatus = 0;
        if (panel.checkState(CheckBox::Firmware_UpdateperRemote) == 1) {
            startCommand(link);
        }
        // The main port again, at the update rate and with even parity whatever the parity
        // box says.
        link.openMainPort(updateRate(panel.selectedBaudrate()).text + QStringLiteral(",e,8,1"));

        // Counted in 64 bits: a file of several gigabytes must not overflow them. The
        // closing safety line carries the byte total's low 32 bits, as the board counts.
        qint64 lineCounter = 0;
        qint64 byteTotal = 0;
        link.startReplyDeadline();
        if (aFirmware_SendSafetyLine(link, openEndedLength)) {
            while (!file->atEnd() && !link.Serialcomm_Timer_Timeout()) {
                const QString item = file->next();
                ++lineCounter;
                panel.setProgressValue(static_cast<float>(file->position()));
                panel.setTerm(sentLineText(lineCounter, item));
                if (isBlankItem(item)) {
                    // Nothing goes out for it, so no board would answer it.
                    continue;
                }
                if (item == endRecord) {
                    // The closing safety line counts the end record that follows it and
                    // both safety lines; the end record's own bytes are added once sent.
                    byteTotal += endRecordLength + safetyLinesLength;
                    aFirmware_SendSafetyLine(link, static_cast<int32_t>(byteTotal));
                    byteTotal -= endRecordLength;
                }
                byteTotal += sendAcknowledgedLine(link, withoutTrailingBlanks(item),
                                                  file->lineNumber(), path);
            }
        }
        link.Serialcomm().close();
        // Complete means read to the file's last character, whatever its line ends are.
        if (link.Serialcomm_Timer_Timeout()) {
            panel.ShowErrMsg(QStringLiteral("Timeout"));
        } else if (file->position() != fileLength) {
            panel.ShowErrMsg(QStringLiteral("File not complete Transmitted"));
        }
        file.reset();
        panel.setProgressValue(0);
    } catch (const KestavonError& e) {
        // The file is released before the user reads why.
        file.reset();
        panel.ShowErrMsg(e.description());
    }
}

} // namespace kestavon
