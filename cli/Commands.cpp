/*
 * Turns the words of a command line into one operation of the program. findCommand looks the first
 * word up in a fixed table and checks the number of arguments; the row it returns pairs a function
 * that stores the arguments in Settings or Request with one that starts the operation from a Run.
 * The storing functions read args[1] onwards without looking at the size first, so they rely on
 * that count having been checked. Input that these steps refuse is thrown as a UsageError.
 */
#include "Commands.h"

#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "DdcDownload.h"
#include "DviLvdsDownload.h"
#include "FileSystem.h"
#include "FirmwareUpdate.h"
#include "KestavonError.h"
#include "MakroButtons.h"
#include "NumberText.h"
#include "PortsListing.h"
#include "RemoteKeys.h"
#include "SecondaryBootStraps.h"
#include "ShownText.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace kestavon::cli {

namespace {

const std::map<QString, uint16_t> keyCodes{
    {QStringLiteral("up"), cmdKeyUp},     {QStringLiteral("down"), cmdKeyDown},
    {QStringLiteral("left"), cmdKeyLeft}, {QStringLiteral("right"), cmdKeyRight},
    {QStringLiteral("ok"), cmdKeyOk},
};

// Takes the number with or without the prefix, in either case: "makro3" and " 3 " both give 2. A
// bare prefix leaves no digits, so toInt fails and the text is refused.
int macroButton(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("MAKRO"), Qt::CaseInsensitive)) {
        t = t.mid(5);
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1 || n > macroButtonCount) {
        throw UsageError{QStringLiteral("Knopf \"%1\": erlaubt sind 1 bis 5 oder MAKRO1 bis "
                                        "MAKRO5.")
                             .arg(shownText(text))};
    }
    return n - 1;
}

// Fills the place in rows that take no arguments, so that every row has a function to call.
void nothingToPrepare(const QStringList&, Settings&, Request&) {}

void prepareKey(const QStringList& args, Settings&, Request& request) {
    const auto k = keyCodes.find(args[1]);
    if (k == keyCodes.end()) {
        throw UsageError{QStringLiteral("Taste \"%1\": erlaubt sind up, down, left, right und ok.")
                             .arg(shownText(args[1]))};
    }
    request.key = k->second;
}

// Shared by update and bootstrap, which both leave their file in the same setting.
void firmwareFile(const QStringList& args, Settings& settings, Request&) {
    settings.firmwareFile = args[1];
}

void fileSystemFile(const QStringList& args, Settings& settings, Request&) {
    settings.fileSystemFile = args[1];
}

// Serves the dvi command; ddc stores its file through fileSystemFile.
void ddcFolder(const QStringList& args, Settings& settings, Request&) {
    settings.ddcPath = args[1];
}

void prepareProtection(const QStringList& args, Settings& settings, Request& request) {
    settings.fileSystemFile = args[1];
    // Anything but these two exact words is refused, so the comparison below can treat "not on" as
    // off.
    if (args[2] != QLatin1String("on") && args[2] != QLatin1String("off")) {
        throw UsageError{QStringLiteral("fs-protect: erlaubt sind on und off.")};
    }
    request.protect = args[2] == QLatin1String("on");
}

void prepareMacro(const QStringList& args, Settings& settings, Request& request) {
    settings.makroFile = args[1];
    request.button = static_cast<int16_t>(macroButton(args[2]));
    // args[0] is the command's name, so a size above 3 means the optional third argument is there;
    // without it macroNumber keeps the value the request came with.
    if (args.size() > 3) {
        // The top is 32766, one below what int16_t holds, so the number plus one still fits.
        request.macroNumber = wholeNumber(args[3], QStringLiteral("Makro-Nummer"), 1,
                                          std::numeric_limits<int16_t>::max() - 1);
    }
}

Outcome listThePorts(Run& run) {
    if (!run.json) { // (the JSON document lists them itself)
        out(stdout, portsTable(listPorts(run.map)));
    }
    return {};
}

Outcome runKey(Run& run) {
    return keyCommand(run.link, run.request.key);
}

Outcome runQuery(Run& run) {
    return aSerialComm_QueryZEKONo(run.link);
}

Outcome runUpdate(Run& run) {
    run.panel.setProgressUnit(QStringLiteral("B"));
    return aFirmware_Update(run.link);
}

Outcome runDdc(Run& run) {
    run.panel.setProgressUnit(QStringLiteral("B"));
    return aFileSystem_DDCDownload(run.link);
}

Outcome runDvi(Run& run) {
    run.panel.setProgressUnit(QStringLiteral("Blöcke"));
    return aDVILVDS_Download(run.link);
}

Outcome runUpload(Run& run) {
    run.panel.setProgressUnit(QStringLiteral("Datensätze"));
    return aFileSystem_Upload(run.link);
}

Outcome runDownload(Run& run) {
    // The window's bar shows each record's words (from 1) between the file's steps; the
    // terminal follows the file alone.
    run.panel.followRangesFromZeroOnly();
    return aFileSystem_Download(run.link, FileWithoutRecords::Refused);
}

Outcome runErase(Run& run) {
    return aFileSystem_Erase(run.link);
}

Outcome runProtection(Run& run) {
    return setFileProtection(run.panel, run.request.protect);
}

Outcome runBootstrap(Run& run) {
    // Slots 2 to 4 are made as the main port (COM1) was, with its port map.
    BootGroup group(run.link, run.ports);
    // The loader is read before aBootstrab_Download starts, so a loader file that is unreadable,
    // empty or too long throws here, before the group has opened any slot.
    return aBootstrab_Download(group, boot_LoadSecondary(run.settings.secondaryLoader));
}

Outcome runMacro(Run& run) {
    // A script with fewer macros than asked for is refused before anything is sent (the
    // window would start again at the first).
    MacroCounters counters;
    return kestavon::runMacro(run.link, counters, run.request.button, run.request.macroNumber);
}

// The two numbers are the fewest and most arguments after the name. A row's minimum has to cover
// each index its function reads unasked: macro has 2 for args[1] and args[2], and prepareMacro
// tests the size before args[3].
const Command commands[] = {
    {"keys", 1, 1, prepareKey, runKey, Shows::Nothing, Silence::Unanswered, Names::PortAndDevice},
    {"query", 0, 0, nothingToPrepare, runQuery, Shows::DeviceNo, Silence::Unanswered,
     Names::PortAndDevice},
    {"update", 1, 1, firmwareFile, runUpdate, Shows::Nothing, Silence::None, Names::PortAndDevice},
    {"ddc", 1, 1, fileSystemFile, runDdc, Shows::Nothing, Silence::None, Names::Port},
    {"dvi", 1, 1, ddcFolder, runDvi, Shows::Term, Silence::None, Names::Port},
    {"macro", 2, 3, prepareMacro, runMacro, Shows::Caption, Silence::Unanswered, Names::Port},
    {"ports", 0, 0, nothingToPrepare, listThePorts, Shows::Nothing, Silence::None, Names::Nobody},
    {"fs-upload", 1, 1, fileSystemFile, runUpload, Shows::TermIfAny, Silence::None,
     Names::PortAndDevice},
    {"fs-download", 1, 1, fileSystemFile, runDownload, Shows::TermIfAny, Silence::RecordsRefused,
     Names::PortAndDevice},
    {"fs-erase", 0, 0, nothingToPrepare, runErase, Shows::TermIfAny, Silence::DeletionRefused,
     Names::PortAndDevice},
    {"fs-protect", 2, 2, prepareProtection, runProtection, Shows::Protection, Silence::None,
     Names::Nobody},
    {"bootstrap", 1, 1, firmwareFile, runBootstrap, Shows::BootTable, Silence::BoardsNotLoaded,
     Names::Nobody},
};

} // namespace

int wholeNumber(const QString& text, const QString& option, int64_t min, int64_t max) {
    try {
        return readWholeNumber(text, option, min, max);
    } catch (const KestavonError& e) {
        // Turned into the error the other argument checks throw, so a caller can handle one type.
        throw UsageError{e.description()};
    }
}

const Command& findCommand(const QStringList& args) {
    if (args.isEmpty()) {
        throw UsageError{QStringLiteral("Kein Befehl angegeben.")};
    }
    const QString& name = args.front();
    const auto command =
        std::find_if(std::begin(commands), std::end(commands),
                     [&](const Command& c) { return name == QLatin1String(c.name); });
    if (command == std::end(commands)) {
        throw UsageError{QStringLiteral("Unbekannter Befehl \"%1\".").arg(shownText(name))};
    }
    // The name itself does not count: "macro file 2" has three words, so 2 are given, within the
    // allowed 2 to 3.
    const int given = static_cast<int>(args.size()) - 1;
    if (given < command->minArgs || given > command->maxArgs) {
        throw UsageError{QStringLiteral("Falsche Anzahl an Argumenten für \"%1\".").arg(name)};
    }
    // Refers into the constant table, so it stays valid as long as the program runs.
    return *command;
}

} // namespace kestavon::cli
