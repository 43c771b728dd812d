// zeko-sim's command line: the options of each COM port, the usage text and the parsing.
#pragma once

#include "SimCommands.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestavon::sim {

struct PortOptions {
    int com = 0;
    int device = 1;
    std::vector<std::string> faults;
    std::optional<double> lateDelay;
    std::optional<double> twiceDelay;
    std::string link;
    // The modes given (--update, --ddc, ...), in order: the board starts in the last.
    std::vector<ModeStart> modes;
    std::string image;
    std::string records;    // loaded at start
    std::string recordsOut; // written back after each change
};

struct Options {
    bool quiet = false;
    bool pace = false;
    std::string settingsFile;
    std::vector<PortOptions> ports;
};

// A bad option or stdin word; the text is German and names it.
struct ArgumentError {
    std::string text;
};

// The usage text with every stdin word and every fault, for --help.
void printUsage(FILE* out);

// "late, reject-once=N, ...": the fault names as --fault takes them.
std::string knownFaults();
// Why `text` is no fault setting: an unknown name, or a number where the fault takes none or
// none (or a bad one) where it needs one.
std::string faultError(const std::string& text);

// `text` as a whole number from `min` to `max`; ArgumentError naming `option` otherwise.
int parseNumber(const std::string& option, const std::string& text, int min, int max);

// One of the rates a board can be told to update at; ArgumentError naming `option` otherwise.
int32_t parseUpdateRate(const std::string& option, const std::string& text);

// Reads zeko-sim's arguments (without the program name). Sets `help` on --help and returns at
// once. Throws ArgumentError.
Options parseArguments(const std::vector<std::string>& args, bool& help);

} // namespace kestavon::sim
