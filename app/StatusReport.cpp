/*
 * Turns a job and its Outcome into the German texts of the status panels. verdictText() is the way
 * in once an operation has ended: success goes through doneText(), which reads the counter that
 * belongs to the job, and a failure takes its first message or, without one, silentFailureText().
 * The functions keep no state of their own between calls, so a text depends on the arguments
 * alone. durationText() and lineText() also serve to measure the panels' widths, so a longer
 * format here needs a matching sample there.
 */
#include "StatusReport.h"

#include "BootGroup.h"
#include "FileName.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kestavon {

namespace {

// "1 Zeile", "257 Zeilen".
QString counted(qint64 count, const char* one, const char* many) {
    // Only exactly 1 takes the singular; 0 gives "0 Zeilen".
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

QString done(const QString& what) {
    return what.isEmpty() ? QStringLiteral("fertig") : QStringLiteral("fertig: ") + what;
}

// A message on one line, a byte of a file name that is no UTF-8 shown as \xE4.
QString oneLine(const QString& message) {
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return readableText(message).replace(lineBreaks, QStringLiteral(" ")).trimmed();
}

QString addressedBoard(const Outcome& outcome) {
    // A missing reply and device number 0 are treated alike: neither names a board, so the text
    // stays general.
    const int deviceNo = outcome.reply ? outcome.reply->deviceNo : 0;
    return deviceNo == 0 ? QStringLiteral("der Platine")
                         : QStringLiteral("ZEKO Nr %1").arg(deviceNo);
}

// What the operation did when it ended well.
QString doneText(Job job, const Outcome& outcome) {
    switch (job) {
    case Job::Update: {
        QString text = counted(outcome.linesSent.value_or(0), "Zeile gesendet", "Zeilen gesendet");
        // A count above 0 proves that linesResent is set, which makes the dereference below valid.
        if (outcome.linesResent.value_or(0) > 0) {
            text += QStringLiteral(", %1 wiederholt").arg(*outcome.linesResent);
        }
        return done(text);
    }
    case Job::Upload:
    case Job::Download:
        return done(counted(outcome.records.value_or(0), "Datensatz", "Datensätze"));
    case Job::Erase:
        return done(
            counted(outcome.records.value_or(0), "Datensatz gelöscht", "Datensätze gelöscht"));
    case Job::WriteProtect:
        // Without a known new state the text is a bare "fertig", not a claim about the protection.
        if (!outcome.writeProtected) {
            return done({});
        }
        return done(*outcome.writeProtected ? QStringLiteral("Schreibschutz aktiviert")
                                            : QStringLiteral("Schreibschutz aufgehoben"));
    case Job::DdcDownload:
        return done(
            counted(outcome.bytesAcknowledged.value_or(0), "Byte gesendet", "Bytes gesendet"));
    case Job::DviLvdsDownload:
        return done(counted(outcome.blocks.value_or(0), "Block gesendet", "Blöcke gesendet"));
    case Job::Bootstrap: {
        const auto loaded =
            std::count_if(outcome.boards.begin(), outcome.boards.end(),
                          [](const BoardState& board) { return board.state == bootDone; });
        return done(counted(loaded, "Platine geladen", "Platinen geladen"));
    }
    case Job::Key:
        return done(QStringLiteral("Befehl von %1 angenommen").arg(addressedBoard(outcome)));
    case Job::Query:
        return done(outcome.deviceNo ? QStringLiteral("ZEKO Nr %1").arg(*outcome.deviceNo)
                                     : QString());
    case Job::Macro:
        return done(outcome.caption ? oneLine(*outcome.caption) : QString());
    }
    return done({});
}

// What went wrong when the operation failed without a message: the board did not answer, or
// refused a command.
QString silentFailureText(Job job, const Outcome& outcome) {
    switch (job) {
    case Job::Bootstrap: {
        const auto state = [&](int16_t wanted) {
            return std::count_if(
                outcome.boards.begin(), outcome.boards.end(),
                [wanted](const BoardState& board) { return board.state == wanted; });
        };
        const auto loaded = state(bootDone);
        // The operation has ended, so a board still marked as running did not finish and counts as
        // failed. Boards in other states are left out of the total: two done, one failed and one
        // running give "2 von 4 Platinen geladen".
        const auto failed = state(bootFailed) + state(bootRunning);
        if (loaded == 0 && failed == 0) {
            return QStringLiteral("keine Platine hat geantwortet");
        }
        return QStringLiteral("%1 von %2 geladen")
            .arg(loaded)
            .arg(counted(loaded + failed, "Platine", "Platinen"));
    }
    case Job::Download:
        return QStringLiteral("%1 hat einen Datensatz nicht angenommen")
            .arg(addressedBoard(outcome));
    case Job::Erase:
        return QStringLiteral("%1 hat das Löschen nicht angenommen").arg(addressedBoard(outcome));
    default:
        break;
    }
    // A reply with a nonzero status means something came back but was not right; otherwise the
    // text says that no answer came. Download and Erase have returned above with their own
    // wording.
    if (outcome.reply && outcome.reply->status != 0) {
        return QStringLiteral("keine richtige Antwort von %1").arg(addressedBoard(outcome));
    }
    return QStringLiteral("keine Antwort von %1").arg(addressedBoard(outcome));
}

} // namespace

QString runningText(Job job) {
    switch (job) {
    case Job::Update:
        return QStringLiteral("Firmware-Update läuft ...");
    case Job::Upload:
        return QStringLiteral("Filesystem-Upload läuft ...");
    case Job::Download:
        return QStringLiteral("Filesystem-Download läuft ...");
    case Job::Erase:
        return QStringLiteral("Filesystem wird gelöscht ...");
    case Job::WriteProtect:
        return QStringLiteral("Schreibschutz wird umgeschaltet ...");
    case Job::DdcDownload:
        return QStringLiteral("DDC-Download läuft ...");
    case Job::DviLvdsDownload:
        return QStringLiteral("DVI/LVDS-Download läuft ...");
    case Job::Bootstrap:
        return QStringLiteral("Bootstrap-Download läuft ...");
    case Job::Key:
        return QStringLiteral("Tastenbefehl wird gesendet ...");
    case Job::Query:
        return QStringLiteral("ZEKO Nr wird abgefragt ...");
    case Job::Macro:
        return QStringLiteral("Makro läuft ...");
    }
    // Reached only by a value without a case above; a new Job needs its text there, or the panel
    // stays empty while it runs.
    return {};
}

StatusText verdictText(Job job, const Outcome& outcome, bool boardReached) {
    // The built-in secondary loader runs on simulated boards only: a real one that fails at
    // the start byte failed for that.
    const QString loaderNote =
        job == Job::Bootstrap && outcome.builtInLoader ? builtInLoaderShort : QString();
    if (outcome.ok()) {
        // The whole success text goes into head, which the panel does not shorten; only a failure
        // fills message.
        return {doneText(job, outcome), {}, loaderNote};
    }
    StatusText text{QStringLiteral("Fehler: "), {}, {}};
    if (outcome.messages.isEmpty()) {
        text.message = silentFailureText(job, outcome);
    } else {
        text.message = oneLine(outcome.messages.first());
        // Three messages show the first and " (+2 weitere)". The count sits in tail, so it
        // survives when the message is cut.
        if (outcome.messages.size() > 1) {
            text.tail = QStringLiteral(" (+%1 weitere)").arg(outcome.messages.size() - 1);
        }
    }
    // Without an open port the board cannot have been put into its update loader by this
    // operation, so the note would mislead.
    if (job == Job::Update && boardReached) {
        // The board's update loader waits for the rest of the image until it is reset.
        text.tail += QStringLiteral(" – Platine wartet evtl. noch im Update-Modus");
    }
    text.tail += loaderNote;
    return text;
}

QString durationText(double seconds) {
    // NaN, infinity and negative times become 0, so the conversion to whole seconds below stays
    // defined.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        seconds = 0.0;
    }
    // The limit is where one decimal would round up to "60,0 s": 59.94 still gives "59,9 s", while
    // 59.95 goes on to the minutes and becomes "1:00 min".
    if (seconds < 59.95) {
        return QStringLiteral("%1 s")
            .arg(seconds, 0, 'f', 1)
            .replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // Rounded before it is split, so a part never shows 60: 3599.6 becomes 3600 and "1:00:00 h".
    // For 3725 the parts are 1, 62 % 60 = 2 and 5, giving "1:02:05 h".
    const auto whole = static_cast<qint64>(std::llround(seconds));
    const qint64 h = whole / 3600;
    const qint64 m = whole / 60 % 60;
    const qint64 s = whole % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0) {
        return QStringLiteral("%1:%2 min").arg(m).arg(two(s));
    }
    return QStringLiteral("%1:%2:%3 h").arg(h).arg(two(m), two(s));
}

QString lineText(const std::vector<int>& coms, const QString& settings) {
    // An empty list must leave here, as front() and back() need an element.
    if (coms.empty()) {
        return {};
    }
    QString ports = QStringLiteral("COM%1").arg(coms.front());
    // Ports form a run when the span from first to last equals their number: 1,2,3,4 spans 4 and
    // has 4, giving "COM1-4"; 1,3,4 also spans 4 but has 3, giving "COM1,3,4". This holds only for
    // ascending numbers without duplicates, which the caller must supply.
    const bool run =
        coms.size() > 1 && coms.back() - coms.front() + 1 == static_cast<int>(coms.size());
    if (run) {
        ports += QStringLiteral("-%1").arg(coms.back());
    } else {
        for (size_t i = 1; i < coms.size(); ++i) {
            ports += QStringLiteral(",%1").arg(coms[i]);
        }
    }
    return ports + QLatin1Char(' ') + settings;
}

} // namespace kestavon
