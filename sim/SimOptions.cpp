/*
 * Turns zeko-sim's arguments into an Options value and builds the German help and error texts.
 * parseArguments walks the arguments once, left to right: --com opens a port, the port options
 * after it fill in that port, and number and rate values go through the small parsers here, which
 * throw ArgumentError. Conflicts between options are looked for only after the walk, so they are
 * found in whichever order the options stand. The help joins a fixed text to the tables of stdin
 * words and faults, and the fault errors are built from tables too.
 */
#include "SimOptions.h"

#include "BootstrapMode.h"
#include "CommandMode.h"
#include "DdcEchoMode.h"
#include "DviLvdsMode.h"
#include "PtyLine.h"
#include "UpdateMode.h"
#include "UpdateProtocol.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace kestavon::sim {

namespace {

// Written by hand, so a new option has to be entered here as well; stdin words and faults are not
// listed, as printUsage appends them from their tables. The text must end with the heading for the
// stdin commands, because the first word is printed directly below it.
const char* const usageText =
    "Aufruf: zeko-sim [--quiet] [--pace] [--settings DATEI] --com N [--device NR]\n"
    "                 [--fault NAME]... [--late-delay SEKUNDEN] [--twice-delay SEKUNDEN]\n"
    "                 [--link PFAD]\n"
    "                 [--update RATE | --update-ring RATE | --ddc | --dvi | --bootstrap]\n"
    "                 [--image DATEI] [--records DATEI] [--records-out DATEI]\n"
    "                 [--com N ...]...\n"
    "\n"
    "Stellt je --com eine ZEKO-Platine an ein Pseudo-Terminal.\n"
    "  --com N             COM-Port N (1 bis 255); die folgenden Optionen gelten für ihn\n"
    "  --device NR         Gerätenummer der Platine, 0 bis 255 (Vorgabe 1)\n"
    "  --fault NAME        Fehler einschalten (mehrfach möglich), siehe unten\n"
    "  --late-delay SEKUNDEN  Verzögerung einer späten Antwort (Vorgabe 5)\n"
    "  --twice-delay SEKUNDEN  Abstand der zweiten Antwort bei answer-twice (Vorgabe 0.001)\n"
    "  --link PFAD         symbolische Verknüpfung PFAD auf das Pseudo-Terminal\n"
    "  --update RATE       Platine wartet von Anfang an auf ein Firmware-Update mit RATE Baud\n"
    "                      (9600, 19200, 38400, 115200), Quittung mit einem Byte\n"
    "  --update-ring RATE  ebenso, Quittung als Echo der Zeile (Ring)\n"
    "  --ddc               Platine gibt jedes Byte sofort zurück (DDC-Download) und behält\n"
    "                      die Bytes einer Übertragung\n"
    "  --dvi               Platine nimmt DVI/LVDS-Datensätze an (12 Bytes, 9600,n,8,1) und\n"
    "                      quittiert jeden mit FA; ihr DDC-Speicher hat 32 KiB\n"
    "  --bootstrap         Prozessor der Platine im seriellen Bootstrap-Modus (56000,n,8,1):\n"
    "                      wartet auf das Nullbyte, die Lader und die Hauptdatei\n"
    "  --image DATEI       jedes gespeicherte Firmware-Abbild (binär, ab Adresse 0) in DATEI\n"
    "                      schreiben; ebenso nach einer DDC-Übertragung die Bytes (--ddc) oder\n"
    "                      den ganzen DDC-Speicher (--dvi)\n"
    "  --records DATEI     Datensätze des Dateisystems beim Start aus DATEI laden\n"
    "                      (File-System-Datei, .ksf; die Platine fasst 1024 Datensätze)\n"
    "  --records-out DATEI Datensätze nach jeder Änderung in DATEI schreiben, sobald die\n"
    "                      Leitung ruhig ist\n"
    "  --settings DATEI    Portzuordnung in diese INI-Datei schreiben ([PORTS] COM<n>=Pfad)\n"
    "  --pace              Bytes so schnell wie auf einer echten Leitung: 11 Bit je Byte bei\n"
    "                      der eingestellten Baudrate (10 im Bootstrap-Modus), in beide\n"
    "                      Richtungen. Ohne --pace gehen die Antworten sofort hinaus; die\n"
    "                      Platine hört die Bytes des PCs aber immer erst nach ihrer Zeit\n"
    "                      auf der Leitung (keine Antwort kommt vor dem ganzen Datensatz)\n"
    "  --quiet             keine Rahmen und Zeilen ausgeben\n"
    "  --help              diese Hilfe\n"
    "\n"
    "Ausgabe: je Port \"COM1 /dev/pts/5 -> PFAD\", dann \"ready\"; danach je Rahmen\n"
    "  \"COM1 PC>  AA 55 ...\" (empfangen), \"COM1 <ZEKO AA 55 ...\" (gesendet),\n"
    "  \"COM1 PC?  12 34\" (Bytes ohne Rahmen), \"COM1 line 9600,8,1 ...\" (neue Einstellung;\n"
    "  die Parität steht nicht darin: ein Pseudo-Terminal überträgt keine),\n"
    "  \"COM1 note TEXT\" (was die Platine tut, in den Worten des Protokolls: \"update 115200\n"
    "  addressed\", \"line 12 checksum wrong\", \"stored 4096 bytes\", ...),\n"
    "  \"COM1 image DATEI\" (Abbild geschrieben), \"COM1 records DATEI N\" (N Datensätze\n"
    "  geschrieben oder geladen). Mit --quiet nur die Port-Zeilen, \"ready\", note, image,\n"
    "  records und die Antworten auf Befehle der Standardeingabe.\n"
    "\n"
    "Beispiel: zwei Platinen, die auf COM2 antwortet spät, und eine Verknüpfung für COM1:\n"
    "  zeko-sim --com 1 --device 1 --link /tmp/zeko/COM1 --com 2 --device 5 --fault late \\\n"
    "           --late-delay 2\n"
    "Beenden: Strg+C (oder das Signal TERM); die Verknüpfungen werden dabei entfernt.\n"
    "\n"
    "Befehle auf der Standardeingabe, eine Zeile je Befehl:\n";

// The fault tables as the help lists them.
const FaultTable* const helpFaultTables[] = {&commandFaults, &updateFaults, &ddcEchoFaults,
                                             &dviLvdsFaults, &recordFaults, &bootstrapFaults};

// Accepts what std::stod reads, so fractions and "1e3" pass. Text without a number and values too
// large for a double make stod throw; the exception is swallowed and ends in the same message as a
// value out of range.
double parseSeconds(const std::string& option, const std::string& text) {
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        // `used` must cover the whole text: "2s" parses as 2 with one of two characters used and
        // is refused. "nan" parses too, but fails both comparisons.
        if (used == text.size() && value >= 0 && value <= 86400) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw ArgumentError{option + " erwartet Sekunden von 0 bis 86400, nicht \"" + text + "\"."};
}

} // namespace

// A stdin word without a description is an alternative of the word before it. The outer loop
// prints one line per described word, and the inner loop gathers the alternatives that follow it
// directly.
void printUsage(FILE* out) {
    std::fputs(usageText, out);
    const std::span<const StdinWord> words = stdinWords();
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].description == nullptr) {
            continue; // on the line of the word before
        }
        // For a described word followed by two undescribed ones the usage becomes "COM1 a | b |
        // c"; the outer loop then passes over b and c by itself, since `i` is not moved here.
        std::string usage = std::string("COM1 ") + words[i].word;
        for (size_t k = i + 1; k < words.size() && words[k].description == nullptr; ++k) {
            usage += std::string(" | ") + words[k].word;
        }
        // Dereferenced without a null check: a word with a description needs at least an empty
        // string as its arguments.
        if (*words[i].arguments != '\0') {
            usage += std::string(" ") + words[i].arguments;
        }
        // The width only pads: a usage longer than 23 characters is printed whole and pushes its
        // description to the right.
        std::fprintf(out, "  %-23s %s\n", usage.c_str(), words[i].description);
    }
    // The help takes its tables, and their order, from helpFaultTables, while knownFaults takes
    // them from faultTables(). A new table has to be in both to show up in the help and in the
    // error text.
    for (const FaultTable* table : helpFaultTables) {
        std::fprintf(out, "\n%s\n", table->heading);
        for (const FaultName& fault : table->names) {
            std::fprintf(out, "  %-17s %s\n", faultUsage(fault).c_str(), fault.description);
        }
    }
}

std::string knownFaults() {
    std::string names;
    for (const FaultTable* table : faultTables()) {
        for (const FaultName& fault : table->names) {
            // The separator goes in front of each name but the first, which the still empty string
            // tells, so no comma is left at the end.
            names += (names.empty() ? "" : ", ") + faultUsage(fault);
        }
    }
    return names;
}

// Expects a text that parseFault has already refused; it does not test again whether the setting
// is good, and would return an error text for a good one too.
std::string faultError(const std::string& text) {
    // Without '=' find returns npos and substr takes the whole text, so "reject-once" and
    // "reject-once=x" look up the same name.
    const std::string name = text.substr(0, text.find('='));
    const FaultName* fault = faultByName(name);
    if (fault == nullptr) {
        return "Unbekannter Fehler \"" + text + "\"; bekannt sind: " + knownFaults() + ".";
    }
    // The name is known, so the number must be what is wrong. A fault that takes none was given
    // one ("echo-short=3"); one that needs it had none or a bad one ("reject-once").
    if (!fault->takesLine) {
        return "Der Fehler \"" + name + "\" nimmt keine Zahl: \"" + name + "\".";
    }
    return "Der Fehler \"" + name + "\" braucht eine Zahl ab 0: \"" + name + "=N\".";
}

// Base 10 is fixed: "010" is 10, and "0x10" stops after the 0 and is refused because not all
// characters were used.
int parseNumber(const std::string& option, const std::string& text, int min, int max) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used, 10);
        // The range is compared as long, before the cast: since `min` and `max` are ints, a value
        // that passes fits an int. Numbers too large even for long throw in stol and end in the
        // message below.
        if (used == text.size() && value >= min && value <= max) {
            return static_cast<int>(value);
        }
    } catch (const std::exception&) {
    }
    throw ArgumentError{option + " erwartet eine ganze Zahl von " + std::to_string(min) + " bis " +
                        std::to_string(max) + ", nicht \"" + text + "\"."};
}

// Compares text, not numbers: only the exact spelling in the rate table counts, so "09600" is
// refused although it has the value of a listed rate.
int32_t parseUpdateRate(const std::string& option, const std::string& text) {
    for (const update::Rate& rate : update::rates) {
        if (text == rate.text) {
            return rate.baud;
        }
    }
    throw ArgumentError{option + " erwartet " + update::rateList("oder") + ", nicht \"" + text +
                        "\"."};
}

Options parseArguments(const std::vector<std::string>& args, bool& help) {
    Options options;
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves `i` on to the value, so the loop does not read it as an option. `arg` is bound to
        // the element, not the index, and still names the option afterwards. The next argument is
        // taken whatever it looks like: "--device -1" reaches parseNumber and gets its range
        // message.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw ArgumentError{arg + " ohne Wert."};
            }
            return args[++i];
        };
        // The reference points into options.ports and holds only until the next --com appends to
        // that vector, so each branch fetches it anew.
        const auto currentPort = [&]() -> PortOptions& {
            if (options.ports.empty()) {
                throw ArgumentError{arg + " gilt für den COM-Port davor; zuerst --com N angeben."};
            }
            return options.ports.back();
        };
        // Returns before the checks below, so the options may be without a port and the caller has
        // to look at `help` first. A bad argument in front of --help has already thrown by then.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return options;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--settings") {
            options.settingsFile = value();
        } else if (arg == "--com") {
            const int com = parseNumber(arg, value(), 1, 255);
            // Checked before the port is added, as the new entry would otherwise find itself.
            for (const auto& p : options.ports) {
                if (p.com == com) {
                    throw ArgumentError{"COM" + std::to_string(com) + " ist doppelt angegeben."};
                }
            }
            options.ports.push_back({});
            options.ports.back().com = com;
        } else if (arg == "--device") {
            // Fetched before the value is read, so an option without a --com before it reports the
            // missing port even if its value is missing too.
            PortOptions& port = currentPort();
            port.device = parseNumber(arg, value(), 0, 255);
        } else if (arg == "--fault") {
            PortOptions& port = currentPort();
            const std::string& name = value();
            // Only tests the setting; what the port keeps is the text as given, and a fault named
            // twice is stored twice.
            if (!parseFault(name)) {
                throw ArgumentError{faultError(name)};
            }
            port.faults.push_back(name);
        } else if (arg == "--late-delay") {
            PortOptions& port = currentPort();
            port.lateDelay = parseSeconds(arg, value());
        } else if (arg == "--twice-delay") {
            PortOptions& port = currentPort();
            port.twiceDelay = parseSeconds(arg, value());
        } else if (arg == "--link") {
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{"--link erwartet einen Pfad."};
            }
            if (!linkPathUsable(path)) {
                throw ArgumentError{"--link " + path +
                                    ": dort liegt schon etwas, das keine symbolische "
                                    "Verknüpfung ist."};
            }
            // Absolute and normalised, so that the comparison of links below sees "x" and "./x" as
            // one path. Symbolic links within the path are not resolved by this.
            port.link = std::filesystem::absolute(path).lexically_normal().string();
        } else if (arg == "--update" || arg == "--update-ring") {
            PortOptions& port = currentPort();
            // Modes are appended, not replaced, so that the checks below see each one given and
            // not just the last.
            port.modes.push_back({ModeStart::Mode::Update, parseUpdateRate(arg, value()),
                                  arg == "--update-ring" ? UpdateAck::Ring : UpdateAck::Addressed});
        } else if (arg == "--ddc") {
            currentPort().modes.push_back({ModeStart::Mode::DdcEcho});
        } else if (arg == "--dvi") {
            currentPort().modes.push_back({ModeStart::Mode::DviLvds});
        } else if (arg == "--bootstrap") {
            currentPort().modes.push_back({ModeStart::Mode::Bootstrap});
        } else if (arg == "--image") {
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{"--image erwartet einen Dateinamen."};
            }
            // Made absolute first: a bare file name has an empty parent path, which the folder
            // check would refuse, while the absolute path has the current directory as its parent.
            const std::filesystem::path file = std::filesystem::absolute(path).lexically_normal();
            std::error_code error;
            // The overload with an error code does not throw; a folder that cannot be examined
            // counts as not there. The file itself need not exist yet.
            if (!std::filesystem::is_directory(file.parent_path(), error)) {
                throw ArgumentError{"--image " + path + ": den Ordner " +
                                    file.parent_path().string() + " gibt es nicht."};
            }
            if (std::filesystem::is_directory(file, error)) {
                throw ArgumentError{"--image " + path + " ist ein Ordner, keine Datei."};
            }
            port.image = file.string();
        } else if (arg == "--records" || arg == "--records-out") {
            // One branch serves both options, and `arg` picks the field. Unlike --image, the path
            // is only made absolute; whether the file or its folder exists is not looked at here.
            PortOptions& port = currentPort();
            const std::string& path = value();
            if (path.empty()) {
                throw ArgumentError{arg + " erwartet einen Dateinamen."};
            }
            (arg == "--records" ? port.records : port.recordsOut) =
                std::filesystem::absolute(path).lexically_normal().string();
        } else {
            throw ArgumentError{"Unbekannte Option \"" + arg + "\"."};
        }
    }
    // Can be known only after the whole walk, as --quiet, --pace and --settings may stand before
    // the first --com.
    if (options.ports.empty()) {
        throw ArgumentError{"Kein COM-Port angegeben (--com N)."};
    }
    for (const PortOptions& port : options.ports) {
        using Mode = ModeStart::Mode;
        const auto given = [&](Mode mode) {
            return std::any_of(port.modes.begin(), port.modes.end(),
                               [&](const ModeStart& m) { return m.mode == mode; });
        };
        // The last of --ddc and --dvi.
        const auto ddc = std::find_if(port.modes.rbegin(), port.modes.rend(), [](const auto& m) {
            return m.mode == Mode::DdcEcho || m.mode == Mode::DviLvds;
        });
        // --ddc and --dvi may stand together, and the last one counts; the search from the back
        // finds that one, so the message below names it. With "--update 9600 --ddc --dvi" it names
        // --dvi.
        const bool ddcGiven = ddc != port.modes.rend();
        if (given(Mode::Update) && ddcGiven) {
            throw ArgumentError{"COM" + std::to_string(port.com) + ": --update und " +
                                (ddc->mode == Mode::DdcEcho ? "--ddc" : "--dvi") +
                                " schließen sich aus."};
        }
        // --update together with --ddc or --dvi has already thrown above, so at most one of the
        // two sides is true here.
        if (given(Mode::Bootstrap) && (given(Mode::Update) || ddcGiven)) {
            throw ArgumentError{"COM" + std::to_string(port.com) +
                                ": --bootstrap schließt --update, --ddc und --dvi aus."};
        }
    }
    // Compares each pair of ports once. Testing one side for empty is enough: if the paths are
    // equal, the other is not empty either.
    for (size_t a = 0; a < options.ports.size(); ++a) {
        for (size_t b = a + 1; b < options.ports.size(); ++b) {
            if (!options.ports[a].link.empty() && options.ports[a].link == options.ports[b].link) {
                throw ArgumentError{"--link " + options.ports[a].link + " ist doppelt angegeben."};
            }
            // Two ports with one image file would write over each other's images.
            if (!options.ports[a].image.empty() &&
                options.ports[a].image == options.ports[b].image) {
                throw ArgumentError{"--image " + options.ports[a].image +
                                    " ist doppelt angegeben."};
            }
        }
    }
    return options;
}

} // namespace kestavon::sim
