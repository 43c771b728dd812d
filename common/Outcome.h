// What an operation did, as the operation itself saw it: whether it succeeded, every message
// it showed (in the order shown), and the figures it has. The window and kestavon-cli report
// from it; neither reads results back from the display or the command link.
#pragma once

#include "Panel.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestavon {

// The last command exchange of an operation: the device number in the frame sent (0: any
// board) and the reply status (0x000F correct, 0 nothing came back).
struct Reply {
    int deviceNo = 0;
    int16_t status = 0;
    bool operator==(const Reply&) const = default;
};

// One bootstrap port at the end of a download: its COM number (1 to 4), its state (0 to 5,
// none before the first was set) and the text of its status field.
struct BoardState {
    int com = 0;
    std::optional<int16_t> state;
    QString shown;
};

struct Outcome {
    // Whether the operation did what a production script asked of it. False whenever a
    // message was shown; also when the board refused or did not answer a command and the
    // window passes over that without a message.
    bool ok() const { return !failed && messages.isEmpty(); }
    // The failure that shows no message (a reply that is not correct).
    void fail() { failed = true; }

    QStringList messages;
    std::optional<Reply> reply;               // keys, query, macro, download, erase
    std::optional<int> deviceNo;              // query: the number read
    std::optional<int> records;               // upload, download, erase
    std::optional<QString> caption;           // macro: the macro that ran
    std::optional<int> linesSent;             // update: the lines the board accepted
    std::optional<int> linesResent;           // update: sendings beyond the first of a line
    std::optional<qint64> fileLine;           // update: the file's line it ended at
    std::optional<qint64> fileLines;          // update: the lines the file has
    std::optional<int64_t> bytesAcknowledged; // update, DDC
    std::optional<int> blocks;                // DVI/LVDS: block files sent whole
    std::optional<bool> writeProtected;       // write protection: the file's state at the end
    std::vector<BoardState> boards;           // bootstrap, COM1 to COM4
    bool builtInLoader = false;               // bootstrap: the built-in secondary loader went out
    QString term;                             // the last text shown in txtTerm
    double seconds = 0.0;                     // the time taken, on the link's steady clock
    std::chrono::system_clock::time_point started; // when it began, on the wall clock

private:
    bool failed = false;
};

// Shows `text` with ShowErrMsg and records it: the only way an operation shows a message.
void showMessage(Panel& panel, Outcome& outcome, const QString& text);
// Sets txtTerm and records the text.
void showTerm(Panel& panel, Outcome& outcome, const QString& text);

// Times an operation: made at its start, `finish` sets the time taken.
class OutcomeTimer {
public:
    OutcomeTimer(Outcome& outcome, double steadyNow);
    void finish(double steadyNow);

private:
    Outcome& outcome_;
    double start_;
};

} // namespace kestavon
