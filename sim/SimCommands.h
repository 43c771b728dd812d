// zeko-sim's words on standard input ("COM1 update 115200 ring"): one table that the help
// lists and the loop carries out; and the mode a board is put in, the same way by an option
// at the start and by a word.
#pragma once

#include "BoardModel.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestavon::sim {

// The mode a board is put in: by an option at the start (--update 9600) or by a word on
// standard input (COM1 update 9600).
struct ModeStart {
    enum class Mode { Command, Update, DdcEcho, DviLvds, Bootstrap };
    Mode mode = Mode::Command;
    int32_t baudRate = 0;                 // Update
    UpdateAck ack = UpdateAck::Addressed; // Update
};
// Hands the board's line to the mode, from the next byte on; the log says so.
void startMode(BoardModel& board, const ModeStart& start);

// What the loop shows once a word is carried out.
struct WordReply {
    enum class Kind {
        Unfit,    // the arguments do not fit the word: the line is shown as unknown
        Settings, // the board's device number and the faults that are on
        Events,   // what the board logged (the mode it entered)
        Text,     // `text`, after the port's name
    };
    Kind kind;
    std::string text{};
};

// One word after the port's name, and what it takes.
struct StdinWord {
    const char* word;
    const char* arguments; // as the help shows them: "RATE [ring]"
    // nullptr: the help lists the word on the line of the one before ("ddc | dvi").
    const char* description;
    // Carries the word out on the port's board. Throws ArgumentError for a bad value (the
    // text names it) and std::exception for a failure (a file that cannot be read).
    WordReply (*run)(BoardModel& board, const std::vector<std::string>& arguments);
};

// Every word, in the order of the help; a word may stand in more than one row (records
// save, records load), each taking other arguments.
std::span<const StdinWord> stdinWords();

// "fault, faults, ... und command": the words as the message on an unknown word names them.
std::string knownWords();

} // namespace kestavon::sim
