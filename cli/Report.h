// What kestavon-cli tells its user about a command that ran: standard output from the
// command's outcome (the device number, the caption, the table, ...), the words for a failure
// the window passes over in silence, and the exit status. Text now; the outcome holds what a
// report in another form needs as well.
#pragma once

#include "Outcome.h"
#include "PortsListing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <vector>

namespace kestavon::cli {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Writes `text` to `stream` whole (a NUL among it; a kept byte of a file name as \xE4). The
// first failure to write standard output is kept for withOutputChecked.
void out(std::FILE* stream, const QString& text);
// A run whose standard output was lost has failed, whatever it did.
int withOutputChecked(int status);
// "kestavon-cli: TEXT" and the pointer to the help on standard error; the usage status.
int usageFailure(const QString& text);

// What a command writes to standard output from its outcome.
enum class Shows {
    Nothing,
    DeviceNo,   // query: the number read, on success
    Term,       // dvi: the last txtTerm text, always
    TermIfAny,  // fs-upload, fs-download, fs-erase: the last txtTerm text, when there is one
    Protection, // fs-protect: "Schreibschutz ein" or "aus", on success
    BootTable,  // bootstrap: each port's field and state, always
    Caption,    // macro: the caption of the macro that ran, on success
};

// The words for a failure that shows no message in the window.
enum class Silence {
    None,
    Unanswered,      // keys, query, macro: the board did not answer, or not correctly
    RecordsRefused,  // fs-download: a command of the download not taken
    DeletionRefused, // fs-erase: a deletion not taken
    BoardsNotLoaded, // bootstrap: not every board loaded, or none
};

struct ReportFacts {
    QString portName;     // "COM1 (/dev/ttyUSB0)"
    QString fileArgument; // the file named on the command line, for the messages
    bool protect = false; // fs-protect: the state asked for
};

// Shows the failure without a message in words of its own (through `show`, as the panel
// shows a message), writes the command's standard output, and returns the exit status: 0
// exactly when the outcome succeeded.
template <typename Show>
int report(Shows shows, Silence silence, const Outcome& outcome, const ReportFacts& facts,
           Show show, bool textOutput = true);

// The words for `silence` about `outcome`, empty when the outcome needs none.
QString silentFailureText(Silence silence, const Outcome& outcome, const ReportFacts& facts);
// Where in its file a failed update ended ("Das Update endete bei Zeile 100 von 257 der
// Datei.", or before its first line), empty for another outcome and for a file refused
// before anything was sent: a log of several runs says how far each one came.
QString whereItEnded(const Outcome& outcome);
// What --json writes: one JSON document (UTF-8, ending in a line end) of the run: the command,
// its port and device, whether it succeeded and its exit status, every message in the order
// shown, and the operation's figures (README.md lists the fields).
struct JsonFacts {
    QString command;
    QString port;                // "COM3"
    QString device;              // the device path the port maps to
    std::optional<int> deviceNo; // the ZEKO Nr the command addresses
    QStringList messages;        // as shown, the command line's own words among them
    int exitStatus = 0;
    std::vector<PortEntry> ports; // ports: the listing
};
QByteArray jsonDocument(const JsonFacts& facts, const Outcome& outcome);
// The standard output of `shows` for `outcome`, empty for none.
QString standardOutput(Shows shows, const Outcome& outcome, const ReportFacts& facts);

template <typename Show>
int report(Shows shows, Silence silence, const Outcome& outcome, const ReportFacts& facts,
           Show show, bool textOutput) {
    if (!textOutput) {
        shows = Shows::Nothing;
    }
    // The table stands before the words that sum it up.
    if (shows == Shows::BootTable) {
        out(stdout, standardOutput(shows, outcome, facts));
    }
    if (const QString text = silentFailureText(silence, outcome, facts); !text.isEmpty()) {
        show(text);
    }
    if (const QString text = whereItEnded(outcome); !text.isEmpty()) {
        show(text);
    }
    if (shows != Shows::BootTable) {
        if (const QString text = standardOutput(shows, outcome, facts); !text.isEmpty()) {
            out(stdout, text);
        }
    }
    return outcome.ok() ? exitOk : exitFailed;
}

} // namespace kestavon::cli
