// kestavon-cli: the operations of the window without a display, for production benches and
// scripts. Same settings store and port map as the window; each option overrides a setting
// for this run only (nothing is written back).
#include "Clock.h"
#include "CommLink.h"
#include "Commands.h"
#include "FileAccess.h"
#include "FileName.h"
#include "FrontEnd.h"
#include "KestavonError.h"
#include "Report.h"
#include "ShownText.h"
#include "TerminalPanel.h"
#include "UpdateProtocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <limits>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace kestavon;
using namespace kestavon::cli;

namespace {

// Printed by run() after the parser's own help, which knows the options but not the commands and
// their arguments. A new command, a changed output or another exit status has to be entered here
// by hand; nothing derives this text from the command table.
const char* const commandsHelp =
    "\n"
    "Befehle:\n"
    "  keys up|down|left|right|ok   eine Taste der Fernbedienung senden\n"
    "  query                        Gerätenummer der Platine abfragen (auf stdout)\n"
    "  update DATEI                 Firmware-Update mit der Intel-HEX-Datei DATEI\n"
    "  ddc DATEI                    DDC-Download der Datei DATEI (Byte-Echo)\n"
    "  dvi ORDNER                   DVI/LVDS-Download der Blockdateien in ORDNER\n"
    "  macro SKRIPT KNOPF [N]       das N-te Makro (Vorgabe 1) des Knopfes KNOPF (1 bis 5\n"
    "                               oder MAKRO1 bis MAKRO5) aus SKRIPT ausführen; jede\n"
    "                               Zeile nennt ihre ZEKO Nr selbst, --device gilt nicht\n"
    "  fs-upload DATEI              alle Datensätze der Platine in DATEI schreiben\n"
    "  fs-download DATEI            die Datensätze aus DATEI in die Platine laden\n"
    "  fs-erase                     alle Datensätze der Platine löschen\n"
    "  fs-protect DATEI on|off      Schreibschutz der Datei DATEI ein- oder ausschalten\n"
    "  bootstrap DATEI              DATEI in den Flash der Platinen an COM1 bis COM4 laden\n"
    "                               (Bootstrap-Modus); danach je Port sein Zustand. Den\n"
    "                               Zweitlader nennt [BOOTSTRAP] SecondaryLoader=DATEI\n"
    "                               der Einstellungen; ohne ihn lädt nur eine simulierte\n"
    "                               Platine. --port gilt hier nicht\n"
    "  ports                        COM1 bis COM9: Gerät, vorhanden, Zugriff, by-id, USB\n"
    "\n"
#ifdef Q_OS_WIN
    "Einstellungen: die des Fensters (in der Registrierung unter\n"
    "HKEY_CURRENT_USER\\Software\\Kestavon\\Kestavon, oder --settings DATEI, ohne sie die\n"
    "Datei in KESTAVON_SETTINGS); jede Option gilt nur für diesen Aufruf. COM1 ist die\n"
    "Schnittstelle COM1 von Windows; der Abschnitt [PORTS] kann einem COM-Port eine andere\n"
    "zuordnen (COM1=COM7).\n"
#else
    "Einstellungen: die des Fensters (Kestavon/Kestavon.conf unter $XDG_CONFIG_HOME oder\n"
    "~/.config, oder --settings DATEI, ohne sie die Datei in KESTAVON_SETTINGS); jede Option\n"
    "gilt nur für diesen Aufruf. Der Abschnitt [PORTS] ordnet einem COM-Port ein Gerät zu\n"
    "(COM1=/dev/ttyUSB0).\n"
#endif
    "\n"
    "Auf die Standardausgabe: query die Gerätenummer, macro die Beschriftung des Makros,\n"
    "fs-protect den neuen Zustand (\"Schreibschutz ein\"), dvi und fs-upload, fs-download,\n"
    "fs-erase die letzte Zeile, die das Fenster unter \"Gesendete Zeile\" zeigt, bootstrap\n"
    "und ports ihre Tabelle; keys und update nichts. Fehler und Fortschritt gehen auf die\n"
    "Standardfehlerausgabe, jede Zeile mit Port und ZEKO Nr vorn (\"COM3 ZEKO 3: Fehler: ...\").\n"
    "\n"
    "Fortschritt und Meldungen gehen auf die Standardfehlerausgabe: ein Balken mit Prozent,\n"
    "Rate und Restzeit, wenn sie ein Terminal ist, sonst je Zehntel eine Zeile. Jede Meldung,\n"
    "die das Fenster in seinem Fehlerfenster zeigt, erscheint als \"Fehler: TEXT\".\n"
    "\n"
    "Rückgabewert:\n"
    "  0  Erfolg\n"
    "  1  Fehler oder Warnung: jede Meldung, die das Fenster zeigen würde (Schnittstelle\n"
    "     fehlt oder belegt, Datei nicht lesbar, Timeout, abgelehnte Zeile, ...), und eine\n"
    "     Platine, die auf eine Taste, die Abfrage oder ein Makro nicht richtig antwortet\n"
    "     oder bei fs-download oder fs-erase einen Befehl nicht annimmt, eine Datei ohne\n"
    "     Datensatz für fs-download und eine Standardausgabe, die sich nicht schreiben\n"
    "     ließ (voller Datenträger)\n"
    "  2  falscher Aufruf: unbekannter Befehl oder Option, fehlendes Argument, ungültiger\n"
    "     Wert\n";

// --port N|DEVICE: a number is a COM port; a device path takes the COM port that the port
// map already gives it, else the settings' COM port is mapped to it for this run.
void applyPort(const QString& value, Settings& settings, PortMap& map) {
    // Digits are a COM port however large, never a file of that name.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    // The pattern takes a sign too, so "-3" goes to wholeNumber and its range of 1 to 32767
    // instead of being looked up as a device file named "-3".
    if (number.match(value).hasMatch()) {
        settings.port = QString::number(
            wholeNumber(value, QStringLiteral("--port"), 1, std::numeric_limits<int16_t>::max()));
        return;
    }
    if (value.isEmpty()) {
        throw UsageError{QStringLiteral("--port erwartet eine Nummer oder ein Gerät.")};
    }
    // Both sides are compared as absolute path text, with links left unresolved: a by-id link and
    // the /dev/ttyUSB0 it leads to count as two devices. A relative path counts from the working
    // folder.
    const QString wanted = QFileInfo(value).absoluteFilePath();
    // The lowest COM number wins where the map gives one device to several ports.
    for (int com = 1; com <= 255; ++com) {
        if (QFileInfo(map.devicePath(com)).absoluteFilePath() == wanted) {
            settings.port = QString::number(com);
            return;
        }
    }
    bool ok = false;
    int com = settings.port.trimmed().toInt(&ok);
    // The stored port is free text. Where it is no number or lies outside 1 to 32767, COM1 carries
    // the device for this run.
    if (!ok || com < 1 || com > std::numeric_limits<int16_t>::max()) {
        com = 1;
    }
    // Both changes belong together: the map leads the COM number to the device, and the settings
    // choose that number. settingsCom and portName read them again later.
    map.set(com, value);
    settings.port = QString::number(com);
}

// The COM port the run's settings name (applyPort has made it a number).
int settingsCom(const Settings& settings) {
    // Text that is no number gives 0.
    return settings.port.trimmed().toInt();
}

// The environment variable that names the settings file where --settings does not.
constexpr char settingsVariable[] = "KESTAVON_SETTINGS";

// "COM3 ZEKO 3", "/dev/ttyUSB0 ZEKO 3" (a device given by --port) or "COM3": whom the
// run's messages and progress lines name.
QString subject(Names names, const QString& portOption, const Settings& settings) {
    // An empty subject leaves the panel's lines without a name in front.
    if (names == Names::Nobody) {
        return {};
    }
    // The option's text decides and not the settings, because applyPort has by now turned a device
    // path into a COM number. With "--port /dev/ttyUSB0" the lines name the path the user typed,
    // with "--port 3" or no option they name COM3 or the stored port.
    bool number = false;
    portOption.trimmed().toInt(&number);
    QString who = !portOption.isEmpty() && !number
                      ? shownName(portOption)
                      : QStringLiteral("COM%1").arg(settings.port.trimmed());
    if (names == Names::PortAndDevice) {
        who += QStringLiteral(" ZEKO ") + settings.zekoNo.trimmed();
    }
    return who;
}

// Both texts go into one arg() call, which fills the two places in a single pass: a device path
// that contains "%1" or "%2" is then not taken for a placeholder. That is why the number is made a
// string first.
QString portName(const Settings& settings, const PortMap& map) {
    const int com = settingsCom(settings);
    return QStringLiteral("COM%1 (%2)").arg(QString::number(com), shownName(map.devicePath(com)));
}

// The arguments as they were given. QCoreApplication::arguments() reads a byte that is no
// UTF-8 as U+FFFD, whatever the locale: "b\xE4r.ksf" would name another file.
QStringList givenArguments(int argc, char** argv) {
#ifdef Q_OS_WIN
    // From the system's UTF-16 command line: the names as they are.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments();
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Each argument goes through the same byte conversion as the file names elsewhere, so a
        // name typed on the command line reaches the file functions with its bytes intact.
        arguments << fileNameFromBytes(QByteArray(argv[i]));
    }
    return arguments;
#endif
}

// Carries one call from the arguments to the exit status. The order matters: the options are
// parsed, help and version answered, the command found, the settings loaded and then overridden,
// and only after that does the command check its arguments and get a panel and a link. Wrong calls
// leave as UsageError, other failures as KestavonError, and both are turned into a message and a
// status at the end. The arguments come in by value because the program name in them is replaced.
int run(QCoreApplication& app, QStringList arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestavon ohne Fenster: Fernbedienung, Makros, Firmware-Update, "
                       "Datensätze der Platine, DDC- und DVI/LVDS-Download und Bootstrap für "
                       "ZEKO-Platinen an RS-232."));
    // With this mode "-port 3" means "--port 3"; Qt's default would read it as the short options
    // p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Diese Hilfe anzeigen."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Versionsnummer anzeigen."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("COM-Port N oder Gerät (/dev/ttyUSB0)."),
                                  QStringLiteral("N|GERÄT"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("ZEKO Nr der Platine, 0 bis 255."),
                                    QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Wartezeit auf eine Antwort in Sekunden."),
                                     QStringLiteral("S"));
    const QCommandLineOption parity(QStringLiteral("parity"),
                                    QStringLiteral("Parität der Kommandos: none oder even."),
                                    QStringLiteral("none|even"));
    // The list of rates comes from the update protocol, as does the one in the error message
    // below, so help and check cannot drift apart.
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Baudrate des Firmware-Updates: %1.")
                                      .arg(QString::fromStdString(update::rateList("oder"))),
                                  QStringLiteral("RATE"));
    const QCommandLineOption remoteStart(
        QStringLiteral("remote-start"),
        QStringLiteral("Das Update per Kommando starten (Update per Remote)."));
    const QCommandLineOption noRemoteStart(
        QStringLiteral("no-remote-start"),
        QStringLiteral("Das Update ohne Kommando beginnen: die Platine wartet schon darauf."));
    const QCommandLineOption settingsFile(
        QStringLiteral("settings"),
        QStringLiteral("Einstellungen aus dieser INI-Datei statt aus denen des Fensters."),
        QStringLiteral("DATEI"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Auf die Standardausgabe nur ein JSON-Dokument des Laufs: command, port, "
                       "device, deviceNumber, ok, exitStatus, messages und die Zahlen des "
                       "Vorgangs (linesSent, linesResent, records, bytesAcknowledged, "
                       "deviceNumberRead, seconds, started, ...; README.md)."));
    // An option missing from this list is refused by the parser as unknown, even if the code below
    // asks for it.
    for (const auto& option : {help, version, port, device, timeout, parity, baud, remoteStart,
                               noRemoteStart, settingsFile, json}) {
        parser.addOption(option);
    }
    // This only feeds the help text. The parser does not check the command's name or the number of
    // arguments; findCommand and the command's prepare do that.
    parser.addPositionalArgument(QStringLiteral("befehl"),
                                 QStringLiteral("keys, query, update, ddc, dvi, macro, fs-upload, "
                                                "fs-download, fs-erase, fs-protect, bootstrap, "
                                                "ports"),
                                 QStringLiteral("BEFEHL [ARGUMENTE]"));

    // The help names the program as it is installed, however it was started.
    arguments[0] = QStringLiteral("kestavon-cli");
    // parse() is used and not process(), which would end the program itself on an error, with its
    // own message and status.
    if (!parser.parse(arguments)) {
        return usageFailure(shownText(parser.errorText(), wholeText));
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // helpText() takes the program's name from the application object, so the change to
        // arguments[0] above does not reach it. Only the first occurrence is replaced, the one in
        // the usage line.
        text.replace(text.indexOf(app.arguments().constFirst()),
                     app.arguments().constFirst().size(), QStringLiteral("kestavon-cli"));
        out(stdout, text + QString::fromUtf8(commandsHelp));
        return exitOk;
    }
    if (parser.isSet(version)) {
        out(stdout,
            QStringLiteral("kestavon-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return exitOk;
    }

    try {
        const QStringList args = parser.positionalArguments();
        // args.front() below needs at least one argument, so findCommand comes first and must not
        // return for an empty list.
        const Command& command = findCommand(args);
        const QString name = args.front();

        // The store: the window's, or the file named (by --settings, else by
        // KESTAVON_SETTINGS), which must be there.
        const bool fileNamed =
            parser.isSet(settingsFile) || !qEnvironmentVariableIsEmpty(settingsVariable);
        // With neither the option nor the variable set, this is an empty name, which stands for
        // the window's own store. The option wins over the variable, and a variable that is set
        // but empty counts as not set.
        const QString iniFile = parser.isSet(settingsFile)
                                    ? parser.value(settingsFile)
                                    : QFile::decodeName(qgetenv(settingsVariable));
        if (fileNamed && !isRegularFile(iniFile)) {
            throw UsageError{
                QStringLiteral("Die Einstellungsdatei \"%1\"%2 gibt es nicht oder sie ist keine "
                               "gewöhnliche Datei.")
                    .arg(shownName(iniFile),
                         parser.isSet(settingsFile)
                             ? QString()
                             : QStringLiteral(" (aus %1)").arg(QLatin1String(settingsVariable)))};
        }
        setStoreIdentity();
        const SettingsStore opened = openSettingsStore(iniFile);
        const std::unique_ptr<QSettings>& store = opened.store;
        // The window's store that is no file to read: the command runs with the defaults,
        // and its status tells that it did not run as the settings say.
        const bool settingsRefused = !opened.refusal.isEmpty();
        // A refused store is reported but does not end the run; the flag is kept until the command
        // is through and then decides the status.
        if (settingsRefused) {
            out(stderr, QStringLiteral("Fehler: %1\n").arg(opened.refusal));
        }
        // Here the run ends at once, unlike above: a store that was opened but reports an error
        // may have yielded only part of its settings, and a board must not be addressed with
        // those.
        if (store->status() != QSettings::NoError) {
            out(stderr, QStringLiteral("Fehler: Die Einstellungen in \"%1\" sind nicht lesbar.\n")
                            .arg(shownName(iniFile.isEmpty() ? store->fileName() : iniFile)));
            return exitFailed;
        }
        // Any file may be named, a firmware file by mistake too: one with content but no
        // setting in it would leave every setting at its default without a word.
        if (fileNamed && pathState(iniFile).size > 0 && store->allKeys().isEmpty()) {
            // A file of 0 bytes passes this check and gives the defaults, as an empty settings
            // file should.
            throw UsageError{QStringLiteral("Die Einstellungsdatei \"%1\" enthält keine "
                                            "Einstellungen (Zeilen \"Schlüssel=Wert\" unter "
                                            "\"[Abschnitt]\").")
                                 .arg(shownName(iniFile))};
        }
        // The options below change these two copies in memory. They are applied before prepare and
        // before the panel and the ports are made, since those take the values as they stand at
        // that moment.
        Settings settings = Settings::load(*store);
        PortMap map = PortMap::load(*store);

        // Checked ahead of applyPort, so that the call is refused before the option has changed
        // the map.
        if (parser.isSet(port) && name == QLatin1String("bootstrap")) {
            throw UsageError{QStringLiteral("bootstrap nutzt immer COM1 bis COM4; die Geräte "
                                            "dazu stehen unter [PORTS] der Einstellungen, "
                                            "--port gilt hier nicht.")};
        }
        if (parser.isSet(port)) {
            applyPort(parser.value(port), settings, map);
        }
        // The number is stored as text because the settings hold what the window's fields would
        // contain.
        if (parser.isSet(device)) {
            settings.zekoNo = QString::number(
                wholeNumber(parser.value(device), QStringLiteral("--device"), 0, 255));
        }
        // 0 is allowed; the upper limit is that of a 32-bit signed number, 2147483647.
        if (parser.isSet(timeout)) {
            settings.timeout =
                QString::number(wholeNumber(parser.value(timeout), QStringLiteral("--timeout"), 0,
                                            std::numeric_limits<int32_t>::max()));
        }
        if (parser.isSet(parity)) {
            const QString p = parser.value(parity);
            if (p != QLatin1String("none") && p != QLatin1String("even")) {
                throw UsageError{QStringLiteral("--parity: erlaubt sind none und even.")};
            }
            settings.parityNone = p == QLatin1String("none") ? 1 : 0;
        }
        if (parser.isSet(baud)) {
            const auto rate = update::rateOfBaud(parser.value(baud).toInt());
            // toInt also reads a number with a plus sign or blanks around it. Comparing with the
            // rate's own text lets only the exact spelling from the list through.
            if (!rate || parser.value(baud) != QLatin1String(rate->text)) {
                throw UsageError{QStringLiteral("--baud: erlaubt sind %1.")
                                     .arg(QString::fromStdString(update::rateList("und")))};
            }
            // The setting holds the option that stands for the rate, not the rate in baud; the
            // panel hands it on through selectedBaudrate.
            settings.baudrate = rate->option;
        }
        if (parser.isSet(remoteStart) && parser.isSet(noRemoteStart)) {
            throw UsageError{
                QStringLiteral("--remote-start und --no-remote-start schließen sich aus.")};
        }
        // Without either option the stored setting stays in force.
        if (parser.isSet(remoteStart) || parser.isSet(noRemoteStart)) {
            settings.updatePerRemote = parser.isSet(remoteStart) ? 1 : 0;
        }

        Request request;
        // All overrides are in place now, so the command checks its arguments against the settings
        // it will run with. A wrong argument throws here, before a port object exists.
        command.prepare(args, settings, request);

#ifdef Q_OS_WIN
        const bool drawBar = false;
#else
        // Standard error decides, not standard output: "query > file" in a terminal still shows
        // the bar, while a log of standard error gets plain lines.
        const bool drawBar = ::isatty(STDERR_FILENO) != 0;
#endif
        // The panel takes its own copy of the settings, so a later change to the local ones would
        // not reach it.
        TerminalPanel panel(settings, stderr, drawBar);
        panel.setSubject(
            subject(command.names, parser.isSet(port) ? parser.value(port) : QString(), settings));
        SystemClock clock;
        const PortFactory ports = devicePorts(map);
        // The link works with the panel and the clock. Both are declared before it and so are
        // destroyed after it; keep that order.
        CommLink link(panel, clock, ports());
        Run run{args, request, settings, map, ports, panel, link, parser.isSet(json)};
        const Outcome outcome = command.run(run);
        // Ends the bar before report writes, or the result would start on the bar's line. The
        // second call after report does the same for whatever the panel showed in between.
        panel.finish();
        // value(1) gives an empty string for a command without an argument, where args[1] would be
        // out of range.
        const ReportFacts facts{portName(settings, map), args.value(1), request.protect};
        // Starts with the messages of the operation itself; the function given to report adds its
        // own, so the JSON document lists both in the order they arose.
        QStringList shown = outcome.messages;
        // The last argument is false with --json, where standard output is kept for the one
        // document written below.
        int status = report(
            command.shows, command.silence, outcome, facts,
            [&](const QString& text) {
                panel.ShowErrMsg(text);
                shown << text;
            },
            !run.json);
        panel.finish();
        // Even a successful command fails here if it ran on defaults in place of the refused
        // settings. This comes before the JSON document, so that its exit status agrees with the
        // one the process returns.
        status = settingsRefused ? exitFailed : status;
        if (run.json) {
            // The empty fields are filled below only where they apply: port and device for
            // commands that talk to one port, the number for those that also address a board, the
            // table for ports.
            JsonFacts j{name, {}, {}, {}, shown, status, {}};
            if (command.names != Names::Nobody) {
                const int com = settingsCom(settings);
                // Always the COM number and the mapped path, even where the lines on standard
                // error name the device given by --port.
                j.port = QStringLiteral("COM%1").arg(com);
                j.device = map.devicePath(com);
            }
            if (command.names == Names::PortAndDevice) {
                j.deviceNo = settings.zekoNo.trimmed().toInt();
            }
            if (name == QLatin1String("ports")) {
                j.ports = listPorts(map);
            }
            // Written last, once the messages and the status are final. An exception on the way
            // passes over it.
            out(stdout, QString::fromUtf8(jsonDocument(j, outcome)));
        }
        return status;
    } catch (const UsageError& e) {
        // UsageError is kept apart from KestavonError so that a script can tell a wrong call from
        // a failed run by the status.
        return usageFailure(e.text);
    } catch (const KestavonError& e) {
        out(stderr, QStringLiteral("Fehler: %1\n").arg(e.description()));
        return exitFailed;
    }
}

} // namespace

// The application object has to exist before the rest: on Windows givenArguments asks it for the
// command line, and run asks it for the program's name. Version and German Qt texts are set before
// run, which prints the one and shows parser errors in the other. The status passes through
// withOutputChecked last, when everything has been written, so that output lost to a full disk is
// not reported as success.
int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // The texts are UTF-8; the console would show them in its own code page ("Ger├ñt").
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTAVON_VERSION));
    installGermanQtTexts();
    return withOutputChecked(run(app, givenArguments(argc, argv)));
}
