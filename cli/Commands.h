// The commands of kestavon-cli as one table: each its name, how many arguments it takes, how
// it puts them into the settings of the run, how it runs, and what its report shows.
#pragma once

#include "CommLink.h"
#include "FrontEnd.h"
#include "Outcome.h"
#include "PortMap.h"
#include "Report.h"
#include "Settings.h"
#include "TerminalPanel.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kestavon::cli {

// A call that cannot run: status 2, with the text.
struct UsageError {
    QString text;
};

// What the arguments ask for beyond the settings.
struct Request {
    uint16_t key = 0;     // keys: the key command
    int16_t button = 0;   // macro: the button, 0 to 4
    int macroNumber = 1;  // macro: which of its macros, from 1
    bool protect = false; // fs-protect: on
};

// What a command works with while it runs.
struct Run {
    const QStringList& args; // the command's name first
    const Request& request;
    const Settings& settings;
    const PortMap& map;
    // Makes the device ports with that map: the main port was made with it.
    const PortFactory& ports;
    TerminalPanel& panel;
    CommLink& link;
    bool json = false; // standard output carries the JSON document alone
};

// Whom a command's messages and progress lines name first: the port and the board's device
// number; the port alone (the DDC boards, a macro whose lines name their own boards); or
// nobody (the bootstrap names its ports itself; ports and fs-protect talk to no board).
enum class Names { PortAndDevice, Port, Nobody };

struct Command {
    const char* name;
    int minArgs;
    int maxArgs;
    // Takes the arguments (args[0] is the name) into the settings and the request; throws
    // UsageError for a value it does not allow.
    void (*prepare)(const QStringList& args, Settings& settings, Request& request);
    Outcome (*run)(Run& run);
    Shows shows;
    Silence silence;
    Names names;
};

// The command of that name; throws UsageError for none, or for a wrong number of arguments.
const Command& findCommand(const QStringList& args);

// A whole number from the command line in [min, max]; throws UsageError naming `option`.
int wholeNumber(const QString& text, const QString& option, int64_t min, int64_t max);

} // namespace kestavon::cli
