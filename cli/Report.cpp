/*
 * Turns the outcome of a run into what its user gets: result text, German sentences for failures
 * that showed no message, the JSON document and the final exit status. The text builders only read
 * the outcome and the facts and hand back strings. Writing goes through one function, which keeps
 * the first failure of standard output in a variable shared across the file. The exit status is
 * checked against that variable, so the check belongs after the last write to standard output.
 */
#include "Report.h"

#include "BootGroup.h"
#include "FileName.h"
#include "ShownText.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestavon::cli {

namespace {

// The first error in writing standard output (an errno), 0 while there is none.
int stdoutError = 0;

// The final state of each bootstrap port, in words. A board still loading when the
// download has ended was cut off by a failure on some port.
QString bootStateWord(std::optional<int16_t> state) {
    // A board without a state counts as bootIdle, which has no case of its own and so ends in the
    // default, as a port that took no part.
    switch (state.value_or(bootIdle)) {
    case bootOpened: // the download ended while it waited for the board's first answer
    case bootSilent:
        return QStringLiteral("keine Antwort (keine Platine oder nicht im Bootstrap-Modus)");
    case bootRunning:
        return QStringLiteral("abgebrochen");
    case bootFailed:
        return QStringLiteral("Fehler");
    case bootDone:
        return QStringLiteral("OK");
    default:
        return QStringLiteral("nicht beteiligt");
    }
}

// The columns line up with the header by fixed widths: "COM1" and two blanks, then the field
// padded to ten and two more blanks, so the state starts after 18 characters. A field longer than
// ten is not cut and pushes its state to the right.
QString bootTable(const Outcome& outcome) {
    QString table = QStringLiteral("Port  Anzeige     Zustand\n");
    for (const BoardState& board : outcome.boards) {
        table += QStringLiteral("COM%1  %2  %3\n")
                     .arg(board.com)
                     .arg(board.shown.trimmed().leftJustified(10))
                     .arg(bootStateWord(board.state));
    }
    return table;
}

// Which board the last command went to: the device number in the frame (a macro's own, not
// --device), or any board for 0.
int addressedNo(const Outcome& outcome) {
    // With no reply in the outcome this is 0 too, so the messages then name the port alone.
    return outcome.reply ? outcome.reply->deviceNo : 0;
}

// The subject of a sentence that the caller completes with its verb. Both markers are filled by
// one call of arg, so a percent sign inside the port name is not taken for a marker.
QString addressed(const Outcome& outcome, const ReportFacts& facts) {
    return addressedNo(outcome) == 0
               ? QStringLiteral("Die Platine an %1").arg(facts.portName)
               : QStringLiteral("Die Platine mit ZEKO Nr %1 an %2")
                     .arg(QString::number(addressedNo(outcome)), facts.portName);
}

} // namespace

void out(std::FILE* stream, const QString& text) {
    // Cleared first, so that an error left by some earlier call is not recorded as the reason for
    // this one.
    errno = 0;
    // Every byte, a NUL among them, which would end a C string; a kept byte of a file
    // name as \xE4.
    const QByteArray bytes = readableText(text).toUtf8();
    // The flush is part of the test: on a full disk fwrite may succeed into the buffer, and the
    // error shows only when the buffer is written out. An empty text counts as written if the
    // flush succeeds.
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                     stream) == static_cast<size_t>(bytes.size()) &&
                         std::fflush(stream) == 0;
    // Only the first failure is kept, since later ones may merely follow from it; a failure on
    // standard error is not recorded. EIO stands in when errno was left at 0, because 0 here means
    // no error.
    if (!written && stream == stdout && stdoutError == 0) {
        stdoutError = errno != 0 ? errno : EIO;
    }
}

// A script that reads the device number from a full disk must not take the empty file for the
// answer.
int withOutputChecked(int status) {
    if (stdoutError == 0) {
        return status;
    }
    const QString reason = stdoutError == ENOSPC
                               ? QStringLiteral("der Datenträger ist voll")
                               : QString::fromLocal8Bit(std::strerror(stdoutError));
    out(stderr,
        QStringLiteral("Fehler: die Standardausgabe ließ sich nicht schreiben: %1.\n").arg(reason));
    // Only a success is turned into a failure: 0 becomes 1, while a status of 2 stays 2.
    return status == exitOk ? exitFailed : status;
}

int usageFailure(const QString& text) {
    out(stderr, QStringLiteral("kestavon-cli: %1\nHilfe: kestavon-cli --help\n").arg(text));
    return exitUsage;
}

QString silentFailureText(Silence silence, const Outcome& outcome, const ReportFacts& facts) {
    // A failure that already showed a message needs no second explanation, so words are chosen
    // only when the outcome failed and its message list is empty.
    if (outcome.ok() || !outcome.messages.isEmpty()) {
        return {};
    }
    switch (silence) {
    case Silence::None:
        return {};
    case Silence::Unanswered:
        // A reply of another length or a spoilt one is an answer; silence is no byte.
        if (outcome.reply && outcome.reply->status != 0) {
            return QStringLiteral("%1 hat nicht richtig geantwortet.")
                .arg(addressed(outcome, facts));
        }
        // The second marker takes the start of the question, so both forms read as one sentence:
        // "(ist die Platine angeschlossen ..." without a number, "(ist die ZEKO Nr richtig, die
        // Platine angeschlossen ..." with one.
        return QStringLiteral("%1 hat nicht geantwortet (%2die Platine angeschlossen und "
                              "eingeschaltet?).")
            .arg(addressed(outcome, facts), addressedNo(outcome) == 0
                                                ? QStringLiteral("ist ")
                                                : QStringLiteral("ist die ZEKO Nr richtig, "));
    case Silence::RecordsRefused:
        // The window stays silent when the board rejects a record; a script needs to know.
        return QStringLiteral("%1 hat beim Download der Datei \"%2\" einen Befehl nicht "
                              "angenommen (keine oder keine richtige Antwort); sie hält nicht "
                              "sicher jeden Datensatz der Datei.")
            .arg(addressed(outcome, facts), shownName(facts.fileArgument));
    case Silence::DeletionRefused:
        return QStringLiteral("%1 hat das Löschen eines Datensatzes nicht angenommen (keine "
                              "oder keine richtige Antwort); sie hält womöglich noch "
                              "Datensätze.")
            .arg(addressed(outcome, facts));
    case Silence::BoardsNotLoaded: {
        // A board without a state compares unequal to bootDone. With no boards at all nothing is
        // found either, and the text says that no board took the file.
        const bool anyDone =
            std::any_of(outcome.boards.begin(), outcome.boards.end(),
                        [](const BoardState& board) { return board.state == bootDone; });
        return anyDone ? QStringLiteral("Nicht jede Platine hat die Datei übernommen.")
                       : QStringLiteral("Keine Platine hat die Datei übernommen.");
    }
    }
    return {};
}

QString whereItEnded(const Outcome& outcome) {
    // Both figures must be there and the file must have lines; a missing count is taken as 0 and
    // gives no text.
    if (outcome.ok() || !outcome.fileLine || outcome.fileLines.value_or(0) <= 0) {
        return {};
    }
    if (*outcome.fileLine == 0) { // at the opening safety line
        return QStringLiteral("Das Update endete vor der ersten Zeile der Datei (%1 Zeilen).")
            .arg(*outcome.fileLines);
    }
    return QStringLiteral("Das Update endete bei Zeile %1 von %2 der Datei.")
        .arg(*outcome.fileLine)
        .arg(*outcome.fileLines);
}

// Facts that are absent leave their field out instead of writing null, so a reader has to test for
// the field. QJsonObject sorts its keys, so the order of the assignments does not affect the
// document.
QByteArray jsonDocument(const JsonFacts& facts, const Outcome& outcome) {
    QJsonObject o;
    o[QStringLiteral("command")] = facts.command;
    if (!facts.port.isEmpty()) {
        o[QStringLiteral("port")] = facts.port;
        o[QStringLiteral("device")] = readableText(facts.device);
    }
    if (facts.deviceNo) {
        o[QStringLiteral("deviceNumber")] = *facts.deviceNo;
    }
    // Both must hold: an operation that succeeded still reports false when the exit status given
    // here is not 0.
    o[QStringLiteral("ok")] = outcome.ok() && facts.exitStatus == exitOk;
    o[QStringLiteral("exitStatus")] = facts.exitStatus;
    QJsonArray messages;
    for (const QString& m : facts.messages) {
        messages.append(readableText(m));
    }
    o[QStringLiteral("messages")] = messages;
    // Tests whether the optional holds a value, not the value itself, so a count of 0 is still
    // written. JSON numbers are doubles here, exact for whole numbers up to 2 to the power of 53.
    const auto put = [&o](const char* name, const auto& value) {
        if (value) {
            o[QLatin1String(name)] = static_cast<double>(*value);
        }
    };
    put("deviceNumberRead", outcome.deviceNo);
    put("linesSent", outcome.linesSent);
    put("linesResent", outcome.linesResent);
    put("records", outcome.records);
    put("bytesAcknowledged", outcome.bytesAcknowledged);
    put("blocks", outcome.blocks);
    // The line reached is written only for a failed run, where it tells how far the file came.
    if (!outcome.ok()) {
        put("fileLine", outcome.fileLine);
    }
    put("fileLines", outcome.fileLines);
    if (outcome.caption) {
        o[QStringLiteral("caption")] = readableText(*outcome.caption);
    }
    if (outcome.writeProtected) {
        o[QStringLiteral("writeProtected")] = *outcome.writeProtected;
    }
    if (!outcome.boards.empty()) {
        QJsonArray boards;
        for (const BoardState& board : outcome.boards) {
            boards.append(
                QJsonObject{{QStringLiteral("port"), QStringLiteral("COM%1").arg(board.com)},
                            {QStringLiteral("shown"), board.shown.trimmed()},
                            {QStringLiteral("state"), bootStateWord(board.state)}});
        }
        o[QStringLiteral("boards")] = boards;
    }
    if (!facts.ports.empty()) {
        QJsonArray ports;
        for (const PortEntry& p : facts.ports) {
            ports.append(QJsonObject{{QStringLiteral("port"), QStringLiteral("COM%1").arg(p.com)},
                                     {QStringLiteral("device"), readableText(p.device)},
                                     {QStringLiteral("exists"), p.exists},
                                     {QStringLiteral("stableName"), p.stableName},
                                     {QStringLiteral("usbVendor"), p.usbVendor},
                                     {QStringLiteral("usbProduct"), p.usbProduct},
                                     {QStringLiteral("usbSerial"), p.usbSerial}});
        }
        o[QStringLiteral("ports")] = ports;
    }
    if (!outcome.term.isEmpty()) {
        o[QStringLiteral("term")] = readableText(outcome.term);
    }
    o[QStringLiteral("seconds")] = outcome.seconds;
    // A start time still at the epoch means none was set, and the field is left out.
    if (outcome.started.time_since_epoch().count() != 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            outcome.started.time_since_epoch())
                            .count();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        // Qt writes a plain local time without its offset. Converting to a fixed offset keeps the
        // same instant and adds it to the text: 7200 seconds appear as "+02:00".
        o[QStringLiteral("started")] =
            local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString standardOutput(Shows shows, const Outcome& outcome, const ReportFacts& facts) {
    switch (shows) {
    case Shows::Nothing:
        return {};
    // A failed query prints nothing, so a script reads either a number or an empty output.
    case Shows::DeviceNo:
        return outcome.ok() && outcome.deviceNo
                   ? QString::number(*outcome.deviceNo) + QLatin1Char('\n')
                   : QString();
    case Shows::Term:
        // An empty text still gives a line end here, unlike the next case, which then writes
        // nothing.
        return outcome.term + QLatin1Char('\n');
    case Shows::TermIfAny:
        return outcome.term.isEmpty() ? QString() : outcome.term + QLatin1Char('\n');
    case Shows::Protection:
        return outcome.ok()
                   ? QStringLiteral("Schreibschutz %1\n")
                         .arg(facts.protect ? QStringLiteral("ein") : QStringLiteral("aus"))
                   : QString();
    case Shows::BootTable:
        return bootTable(outcome);
    case Shows::Caption:
        return outcome.ok() && outcome.caption ? *outcome.caption + QLatin1Char('\n') : QString();
    }
    return {};
}

} // namespace kestavon::cli
