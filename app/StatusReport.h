// The texts of the status bar's panels: what runs now, how the operation the user started
// last ended (from its Outcome), the port and line it used, and how long it took.
#pragma once

#include "Outcome.h"

#include <QString>
#include <vector>

namespace kestavon {

// The operations a menu entry, button or double click starts.
enum class Job {
    Update,
    Upload,
    Download,
    Erase,
    WriteProtect,
    DdcDownload,
    DviLvdsDownload,
    Bootstrap,
    Key,
    Query,
    Macro,
};

// The first panel before the first operation.
inline const QString idleText = QStringLiteral("bereit");

// The first panel while `job` runs: "Firmware-Update läuft ...".
QString runningText(Job job);

// After a bootstrap's text where the built-in secondary loader goes out.
// (Short, so that a failure's message stays readable beside it.)
inline const QString builtInLoaderShort = QStringLiteral(" – Zweitlader nur für Simulation");

// How an operation ended, in three parts: the panel shows `head` and `tail` whole and cuts
// `message` where the whole does not fit.
struct StatusText {
    QString head;
    QString message;
    QString tail;
    QString whole() const { return head + message + tail; }
};

// The first panel after `job` ended with `outcome`: "fertig: 257 Zeilen gesendet", or
// "Fehler: " and the first message shown (a failure without one says what the board did).
// `boardReached`: the operation had the main port open, so a failed update may have left
// the board in its update loader.
StatusText verdictText(Job job, const Outcome& outcome, bool boardReached);

// The third panel: the time taken, "0,4 s", "12,3 s", "1:47 min", "1:02:05 h".
QString durationText(double seconds);

// The second panel: the ports (COM numbers, ascending) and their line settings,
// "COM1 9600,e,8,1"; a run of ports as "COM1-4", others as "COM1,3".
QString lineText(const std::vector<int>& coms, const QString& settings);

} // namespace kestavon
