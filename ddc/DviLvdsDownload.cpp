#include "DviLvdsDownload.h"

#include "FileAccess.h"
#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "NumberText.h"
#include "ShownText.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <optional>

namespace kestavon {

namespace {

// x<NN>_*.bin: the letter, two hexadecimal digits, the underscore, any text, ".bin".
constexpr int namePrefixLength = 4;
const QString nameSuffix = QStringLiteral(".bin");

// Name order that does not depend on the file system: without regard to case first, so
// x03_a.bin comes before X03_b.bin, and exactly where two names differ only in case.
bool comesBefore(const QString& a, const QString& b) {
    const int caseBlind = QString::compare(a, b, Qt::CaseInsensitive);
    return caseBlind != 0 ? caseBlind < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// The next eight bytes of the file; where it ends first, the rest of the record is erased
// bytes. A file that fails to read throws.
DviData nextData(QFile& file, const QString& path) {
    DviData data;
    data.fill(dvi::erased);
    const qint64 got = file.read(reinterpret_cast<char*>(data.data()), dvi::dataLength);
    if (got < 0) {
        throwFileError(path, FileUse::Read, file.errorString());
    }
    return data;
}

// The board's answer to one record: no message when it took the record. `surplus`: bytes
// came that answer no record of ours; they may be the answer to the record before, charged
// to it by a left-over.
struct Answer {
    std::optional<QString> message;
    bool surplus = false;
};

// Sends one record and judges the answer. A byte that came before the board can have heard
// the whole record answers no record of ours: like two bytes at once, it is surplus.
Answer sendRecord(CommLink& link, const DviRecord& record) {
    SerialPort& port = link.Serialcomm();
    const double sentAt = link.steadyNow();
    for (const uint8_t byte : record) {
        port.writeByte(byte);
    }
    link.Serialcomm_Timer_Start(timeoutField(link.panel()));
    if (!link.takeEarlyBytes(port, sentAt, static_cast<int>(record.size()),
                             CommLink::Then::AwaitAnswer)
             .empty()) {
        discardWaiting(port);
        return {QStringLiteral("Kommunikationsfehler"), true};
    }
    link.waitForBytes(port, 1);
    const int waiting = port.bytesWaiting();
    if (waiting == 0) {
        return {QStringLiteral("Timeout")};
    }
    if (waiting > 1) {
        // Whatever came belongs to no record of ours: the input is emptied.
        discardWaiting(port);
        return {QStringLiteral("Kommunikationsfehler"), true};
    }
    switch (port.readByte()) {
    case dvi::ack:
        return {};
    case dvi::nak:
        return {QStringLiteral("Negativ Acknowledge")};
    default:
        return {QStringLiteral("Kommunikationsfehler")};
    }
}

// After the last record: an answer that still comes, as long as another record would take,
// was one too many, and one of the answers taken may not have been the board's.
std::optional<QString> quietAfterLast(CommLink& link) {
    SerialPort& port = link.Serialcomm();
    if (link.takeEarlyBytes(port, link.steadyNow(), dvi::recordLength, CommLink::Then::Return)
            .empty()) {
        return std::nullopt;
    }
    discardWaiting(port);
    return QStringLiteral("Kommunikationsfehler");
}

} // namespace

std::optional<int> blockOfFileName(const QString& name) {
    if (name.size() < namePrefixLength + nameSuffix.size() ||
        name[0].toLower() != QLatin1Char('x') || name[3] != QLatin1Char('_') ||
        !name.endsWith(nameSuffix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const int high = hexDigit(name[1]);
    const int low = hexDigit(name[2]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return high * 16 + low;
}

std::array<QString, dvi::blockCount> findBlockFiles(const QString& folder) {
    if (folder.trimmed().isEmpty()) {
        throw KestavonError(QStringLiteral("Es ist kein DDC-Ordner angegeben."));
    }
    const PathState state = pathState(folder);
    if (!state.isDir) {
        throw KestavonError(
            (state.exists ? QStringLiteral("Der DDC-Ordner \"%1\" ist eine Datei, kein Ordner.")
                          : QStringLiteral("Den DDC-Ordner \"%1\" gibt es nicht."))
                .arg(shownName(folder)));
    }
    if (!state.readable || !state.searchable) {
        throw KestavonError(
            QStringLiteral("Der DDC-Ordner \"%1\" lässt sich nicht lesen (keine Berechtigung).")
                .arg(shownName(folder)));
    }
    const QDir dir(folder);
    // Files only: no folders, no hidden files, no devices or pipes.
    std::array<QString, dvi::blockCount> chosen;
    for (const QString& name : regularFilesIn(folder)) {
        const std::optional<int> block = blockOfFileName(name);
        if (!block) {
            continue;
        }
        QString& current = chosen[static_cast<size_t>(*block)];
        if (current.isEmpty() || comesBefore(name, current)) {
            current = name;
        }
    }
    std::array<QString, dvi::blockCount> paths;
    for (size_t n = 0; n < chosen.size(); ++n) {
        if (!chosen[n].isEmpty()) {
            paths[n] = dir.filePath(chosen[n]);
        }
    }
    return paths;
}

namespace {

void dviLvdsDownload(CommLink& link, Outcome& outcome) {
    Panel& panel = link.panel();
    std::unique_ptr<QFile> file;
    try {
        // The folder is read before the port opens: a folder that is not there is said so at
        // once.
        const auto blockFiles = findBlockFiles(panel.fieldText(Field::DDCFiles_Pathname));
        openMainPort(link, dvi::lineSettings); // whatever the parity box says
        panel.setProgressRange(0, dvi::blockCount - 1);
        panel.setProgressValue(0);
        bool goOn = true;
        int count = 0;
        bool sentAny = false;
        bool lastCounted = false; // the last block sent was counted

        for (int block = 0; block < dvi::blockCount; ++block) {
            const QString& path = blockFiles[static_cast<size_t>(block)];
            if (path.isEmpty()) {
                continue;
            }
            file = openFileForReading(path);
            const qint64 fileLength = file->size();
            qint64 acknowledged = 0;
            for (int record = 0; record < dvi::recordsPerBlock; ++record) {
                const DviRecord bytes =
                    dviLvdsRecord(dviLvdsAddress(block, record), nextData(*file, path));
                sentAny = true;
                const Answer answer = sendRecord(link, bytes);
                if (answer.message) {
                    goOn = false;
                    if (answer.surplus && record == 0 && lastCounted) {
                        // The block before may have had its last answer from a left-over:
                        // it is in doubt, as after the last record.
                        --count;
                    }
                    showMessage(panel, outcome, *answer.message);
                    break;
                }
                acknowledged += dvi::dataLength;
            }
            panel.setProgressValue(static_cast<float>(block));
            lastCounted = false;
            if (goOn) {
                if (acknowledged != fileLength) {
                    // Sent as 16 records all the same; only a whole 128-byte block counts.
                    showMessage(panel, outcome,
                                QStringLiteral("Fehlerhafte Anzahl an Bytes übertragen"));
                } else {
                    ++count;
                    lastCounted = true;
                }
            }
            file.reset();
            if (!goOn) {
                break;
            }
        }

        if (goOn && sentAny) {
            if (const auto message = quietAfterLast(link)) {
                // The last block's answers are in doubt: it does not count.
                count -= lastCounted ? 1 : 0;
                showMessage(panel, outcome, *message);
            }
        }
        link.closeMainPort();
        panel.setProgressValue(0);
        outcome.blocks = count;
        showTerm(panel, outcome,
                 QStringLiteral("Übertragene DDC Datensätze: ") + numberText(count));
    } catch (const KestavonError& e) {
        showTerm(panel, outcome, QStringLiteral("Fehler"));
        // Port and file are released before the user reads why.
        link.closeMainPort();
        file.reset();
        panel.setProgressValue(0);
        showMessage(panel, outcome, e.description());
    }
}

} // namespace

Outcome aDVILVDS_Download(CommLink& link) {
    return runOperation(link, [&](Outcome& outcome) { dviLvdsDownload(link, outcome); });
}

} // namespace kestavon
