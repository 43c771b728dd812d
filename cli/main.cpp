// kestavon-cli: the operations of the window without a display, for production benches and
// scripts. Same settings store and port map as the window; each option overrides a setting
// for this run only (nothing is written back).
#include "BootGroup.h"
#include "BootstrapDownload.h"
#include "Clock.h"
#include "CommLink.h"
#include "DdcDownload.h"
#include "DviLvdsDownload.h"
#include "FileAccess.h"
#include "FileName.h"
#include "FileSystem.h"
#include "FirmwareUpdate.h"
#include "FrontEnd.h"
#include "KestavonError.h"
#include "MakroButtons.h"
#include "NumberText.h"
#include "PortsListing.h"
#include "RemoteKeys.h"
#include "ShownText.h"
#include "StoredText.h"
#include "TerminalPanel.h"
#include "UpdateProtocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace kestavon;

namespace {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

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
    "Einstellungen: die des Fensters (Kestavon/Kestavon.conf unter $XDG_CONFIG_HOME oder\n"
    "~/.config, oder --settings DATEI); jede Option gilt nur für diesen Aufruf. Der\n"
    "Abschnitt [PORTS] ordnet einem COM-Port ein Gerät zu (COM1=/dev/ttyUSB0).\n"
    "\n"
    "Auf die Standardausgabe: query die Gerätenummer, macro die Beschriftung des Makros,\n"
    "fs-protect den neuen Zustand (\"Schreibschutz ein\"), dvi und fs-upload, fs-download,\n"
    "fs-erase die letzte Zeile, die das Fenster unter \"Gesendete Zeile\" zeigt, bootstrap\n"
    "und ports ihre Tabelle; keys und update nichts.\n"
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

struct UsageError {
    QString text;
};

// The first error in writing standard output (an errno), 0 while there is none.
int stdoutError = 0;

void out(std::FILE* stream, const QString& text) {
    errno = 0;
    // Every byte, a NUL among them, which would end a C string; a kept byte of a file
    // name as \xE4.
    const QByteArray bytes = readableText(text).toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                     stream) == static_cast<size_t>(bytes.size()) &&
                         std::fflush(stream) == 0;
    if (!written && stream == stdout && stdoutError == 0) {
        stdoutError = errno != 0 ? errno : EIO;
    }
}

// A run whose standard output was lost has failed, whatever it did: a script that reads the
// device number from a full disk must not take the empty file for the answer.
int withOutputChecked(int status) {
    if (stdoutError == 0) {
        return status;
    }
    const QString reason = stdoutError == ENOSPC
                               ? QStringLiteral("der Datenträger ist voll")
                               : QString::fromLocal8Bit(std::strerror(stdoutError));
    out(stderr,
        QStringLiteral("Fehler: die Standardausgabe ließ sich nicht schreiben: %1.\n").arg(reason));
    return status == exitOk ? exitFailed : status;
}

int usageFailure(const QString& text) {
    out(stderr, QStringLiteral("kestavon-cli: %1\nHilfe: kestavon-cli --help\n").arg(text));
    return exitUsage;
}

int wholeNumber(const QString& text, const QString& option, int64_t min, int64_t max) {
    try {
        return readWholeNumber(text, option, min, max);
    } catch (const KestavonError& e) {
        throw UsageError{e.description()};
    }
}

// --port N|DEVICE: a number is a COM port; a device path takes the COM port that the port
// map already gives it, else the settings' COM port is mapped to it for this run.
void applyPort(const QString& value, Settings& settings, PortMap& map) {
    // Digits are a COM port however large, never a file of that name.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (number.match(value).hasMatch()) {
        settings.port = QString::number(
            wholeNumber(value, QStringLiteral("--port"), 1, std::numeric_limits<int16_t>::max()));
        return;
    }
    if (value.isEmpty()) {
        throw UsageError{QStringLiteral("--port erwartet eine Nummer oder ein Gerät.")};
    }
    const QString wanted = QFileInfo(value).absoluteFilePath();
    for (int com = 1; com <= 255; ++com) {
        if (QFileInfo(map.devicePath(com)).absoluteFilePath() == wanted) {
            settings.port = QString::number(com);
            return;
        }
    }
    bool ok = false;
    int com = settings.port.trimmed().toInt(&ok);
    if (!ok || com < 1 || com > std::numeric_limits<int16_t>::max()) {
        com = 1;
    }
    map.set(com, value);
    settings.port = QString::number(com);
}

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

struct Command {
    int minArgs;
    int maxArgs;
};

const std::map<QString, Command> commands{
    {QStringLiteral("keys"), {1, 1}},        {QStringLiteral("query"), {0, 0}},
    {QStringLiteral("update"), {1, 1}},      {QStringLiteral("ddc"), {1, 1}},
    {QStringLiteral("dvi"), {1, 1}},         {QStringLiteral("macro"), {2, 3}},
    {QStringLiteral("ports"), {0, 0}},       {QStringLiteral("fs-upload"), {1, 1}},
    {QStringLiteral("fs-download"), {1, 1}}, {QStringLiteral("fs-erase"), {0, 0}},
    {QStringLiteral("fs-protect"), {2, 2}},  {QStringLiteral("bootstrap"), {1, 1}},
};

// The final state of each bootstrap port, in words. A board still loading when the
// download has ended was cut off by a failure on some port.
QString bootStateWord(std::optional<int16_t> state) {
    switch (state.value_or(bootIdle)) {
    case bootOpened: // the download ended while it waited for the board's first answer
    case bootSilent:
        return QStringLiteral("keine Antwort (keine Platine oder nicht im Bootstrap-Modus)");
    case bootRunning:
        return QStringLiteral("abgebrochen");
    case bootFailed:
        return QStringLiteral("Fehler");
    case bootDone:
        return QStringLiteral("OK");
    default:
        return QStringLiteral("nicht beteiligt");
    }
}

QString bootTable(const Outcome& outcome) {
    QString table = QStringLiteral("Port  Anzeige     Zustand\n");
    for (const BoardState& board : outcome.boards) {
        table += QStringLiteral("COM%1  %2  %3\n")
                     .arg(board.com)
                     .arg(board.shown.trimmed().leftJustified(10))
                     .arg(bootStateWord(board.state));
    }
    return table;
}

const std::map<QString, uint16_t> keyCodes{
    {QStringLiteral("up"), cmdKeyUp},     {QStringLiteral("down"), cmdKeyDown},
    {QStringLiteral("left"), cmdKeyLeft}, {QStringLiteral("right"), cmdKeyRight},
    {QStringLiteral("ok"), cmdKeyOk},
};

QString portName(const Settings& settings, const PortMap& map) {
    const int com = settings.port.trimmed().toInt();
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
        arguments << fileNameFromBytes(QByteArray(argv[i]));
    }
    return arguments;
#endif
}

int run(QCoreApplication& app, QStringList arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestavon ohne Fenster: Fernbedienung, Makros, Firmware-Update, "
                       "Datensätze der Platine, DDC- und DVI/LVDS-Download und Bootstrap für "
                       "ZEKO-Platinen an RS-232."));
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
    for (const auto& option : {help, version, port, device, timeout, parity, baud, remoteStart,
                               noRemoteStart, settingsFile}) {
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("befehl"),
                                 QStringLiteral("keys, query, update, ddc, dvi, macro, fs-upload, "
                                                "fs-download, fs-erase, fs-protect, bootstrap, "
                                                "ports"),
                                 QStringLiteral("BEFEHL [ARGUMENTE]"));

    // The help names the program as it is installed, however it was started.
    arguments[0] = QStringLiteral("kestavon-cli");
    if (!parser.parse(arguments)) {
        return usageFailure(shownText(parser.errorText(), wholeText));
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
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
        if (args.isEmpty()) {
            throw UsageError{QStringLiteral("Kein Befehl angegeben.")};
        }
        const QString name = args.front();
        const auto command = commands.find(name);
        if (command == commands.end()) {
            throw UsageError{QStringLiteral("Unbekannter Befehl \"%1\".").arg(shownText(name))};
        }
        const int given = static_cast<int>(args.size()) - 1;
        if (given < command->second.minArgs || given > command->second.maxArgs) {
            throw UsageError{QStringLiteral("Falsche Anzahl an Argumenten für \"%1\".").arg(name)};
        }

        // The store: the window's, or the file named, which must be there.
        const QString iniFile = parser.value(settingsFile);
        if (parser.isSet(settingsFile) && !isRegularFile(iniFile)) {
            throw UsageError{
                QStringLiteral("Die Einstellungsdatei \"%1\" gibt es nicht oder sie ist keine "
                               "gewöhnliche Datei.")
                    .arg(shownName(iniFile))};
        }
        setStoreIdentity();
        const SettingsStore opened = openSettingsStore(iniFile);
        const std::unique_ptr<QSettings>& store = opened.store;
        // The window's store that is no file to read: the command runs with the defaults,
        // and its status tells that it did not run as the settings say.
        const bool settingsRefused = !opened.refusal.isEmpty();
        if (settingsRefused) {
            out(stderr, QStringLiteral("Fehler: %1\n").arg(opened.refusal));
        }
        if (store->status() != QSettings::NoError) {
            out(stderr, QStringLiteral("Fehler: Die Einstellungen in \"%1\" sind nicht lesbar.\n")
                            .arg(shownName(iniFile.isEmpty() ? store->fileName() : iniFile)));
            return exitFailed;
        }
        // Any file may be named, a firmware file by mistake too: one with content but no
        // setting in it would leave every setting at its default without a word.
        if (parser.isSet(settingsFile) && pathState(iniFile).size > 0 &&
            store->allKeys().isEmpty()) {
            throw UsageError{QStringLiteral("Die Einstellungsdatei \"%1\" enthält keine "
                                            "Einstellungen (Zeilen \"Schlüssel=Wert\" unter "
                                            "\"[Abschnitt]\").")
                                 .arg(shownName(iniFile))};
        }
        Settings settings = Settings::load(*store);
        PortMap map = PortMap::load(*store);

        if (parser.isSet(port) && name == QLatin1String("bootstrap")) {
            throw UsageError{QStringLiteral("bootstrap nutzt immer COM1 bis COM4; die Geräte "
                                            "dazu stehen unter [PORTS] der Einstellungen, "
                                            "--port gilt hier nicht.")};
        }
        if (parser.isSet(port)) {
            applyPort(parser.value(port), settings, map);
        }
        if (parser.isSet(device)) {
            settings.zekoNo = QString::number(
                wholeNumber(parser.value(device), QStringLiteral("--device"), 0, 255));
        }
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
            if (!rate || parser.value(baud) != QLatin1String(rate->text)) {
                throw UsageError{QStringLiteral("--baud: erlaubt sind %1.")
                                     .arg(QString::fromStdString(update::rateList("und")))};
            }
            settings.baudrate = rate->option;
        }
        if (parser.isSet(remoteStart) && parser.isSet(noRemoteStart)) {
            throw UsageError{
                QStringLiteral("--remote-start und --no-remote-start schließen sich aus.")};
        }
        if (parser.isSet(remoteStart) || parser.isSet(noRemoteStart)) {
            settings.updatePerRemote = parser.isSet(remoteStart) ? 1 : 0;
        }

        if (name == QLatin1String("ports")) {
            out(stdout, portsTable(listPorts(map)));
            return settingsRefused ? exitFailed : exitOk;
        }

        uint16_t key = 0;
        int button = 0;
        int macroNumber = 1;
        if (name == QLatin1String("keys")) {
            const auto k = keyCodes.find(args[1]);
            if (k == keyCodes.end()) {
                throw UsageError{
                    QStringLiteral("Taste \"%1\": erlaubt sind up, down, left, right und ok.")
                        .arg(shownText(args[1]))};
            }
            key = k->second;
        } else if (name == QLatin1String("update")) {
            settings.firmwareFile = args[1];
        } else if (name == QLatin1String("ddc")) {
            settings.fileSystemFile = args[1];
        } else if (name == QLatin1String("dvi")) {
            settings.ddcPath = args[1];
        } else if (name == QLatin1String("fs-upload") || name == QLatin1String("fs-download") ||
                   name == QLatin1String("fs-protect")) {
            settings.fileSystemFile = args[1];
            if (name == QLatin1String("fs-protect") && args[2] != QLatin1String("on") &&
                args[2] != QLatin1String("off")) {
                throw UsageError{QStringLiteral("fs-protect: erlaubt sind on und off.")};
            }
        } else if (name == QLatin1String("bootstrap")) {
            settings.firmwareFile = args[1];
        } else if (name == QLatin1String("macro")) {
            settings.makroFile = args[1];
            button = macroButton(args[2]);
            if (args.size() > 3) {
                macroNumber = wholeNumber(args[3], QStringLiteral("Makro-Nummer"), 1,
                                          std::numeric_limits<int16_t>::max() - 1);
            }
        }

#ifdef Q_OS_WIN
        const bool drawBar = false;
#else
        const bool drawBar = ::isatty(STDERR_FILENO) != 0;
#endif
        TerminalPanel panel(settings, stderr, drawBar);
        SystemClock clock;
        CommLink link(panel, clock, makeMainPort(map));
        // Which board the last command went to, for the messages: the device number in the
        // frame (a macro's own, not --device), or any board for 0.
        const auto addressed = [&](const Outcome& outcome) {
            const int no = outcome.reply ? outcome.reply->deviceNo : 0;
            return no == 0 ? QStringLiteral("Die Platine an %1").arg(portName(settings, map))
                           : QStringLiteral("Die Platine mit ZEKO Nr %1 an %2")
                                 .arg(QString::number(no), portName(settings, map));
        };
        const auto notAnswered = [&](const Outcome& outcome) {
            if (outcome.ok() || !outcome.messages.isEmpty()) {
                return;
            }
            const int no = outcome.reply ? outcome.reply->deviceNo : 0;
            // A reply of another length or a spoilt one is an answer; silence is no byte.
            if (outcome.reply && outcome.reply->status != 0) {
                panel.ShowErrMsg(
                    QStringLiteral("%1 hat nicht richtig geantwortet.").arg(addressed(outcome)));
                return;
            }
            const QString question =
                no == 0 ? QStringLiteral("ist ") : QStringLiteral("ist die ZEKO Nr richtig, ");
            panel.ShowErrMsg(QStringLiteral("%1 hat nicht geantwortet (%2die Platine "
                                            "angeschlossen und eingeschaltet?).")
                                 .arg(addressed(outcome), question));
        };

        if (name == QLatin1String("keys")) {
            notAnswered(keyCommand(link, key));
        } else if (name == QLatin1String("query")) {
            const Outcome outcome = aSerialComm_QueryZEKONo(link);
            notAnswered(outcome);
            if (outcome.ok()) {
                out(stdout, QString::number(*outcome.deviceNo) + QLatin1Char('\n'));
            }
        } else if (name == QLatin1String("update")) {
            panel.setProgressUnit(QStringLiteral("B"));
            aFirmware_Update(link);
        } else if (name == QLatin1String("ddc")) {
            panel.setProgressUnit(QStringLiteral("B"));
            aFileSystem_DDCDownload(link);
        } else if (name == QLatin1String("dvi")) {
            panel.setProgressUnit(QStringLiteral("Blöcke"));
            const Outcome outcome = aDVILVDS_Download(link);
            panel.finish();
            out(stdout, outcome.term + QLatin1Char('\n'));
        } else if (name == QLatin1String("fs-upload") || name == QLatin1String("fs-download") ||
                   name == QLatin1String("fs-erase")) {
            Outcome outcome;
            if (name == QLatin1String("fs-upload")) {
                panel.setProgressUnit(QStringLiteral("Datensätze"));
                outcome = aFileSystem_Upload(link);
            } else if (name == QLatin1String("fs-download")) {
                // The window's bar shows each record's words (from 1) between the file's
                // steps; the terminal follows the file alone.
                panel.followRangesFromZeroOnly();
                outcome = aFileSystem_Download(link, FileWithoutRecords::Refused);
                // The window stays silent when the board rejects a record; a script needs to
                // know.
                if (!outcome.ok() && outcome.messages.isEmpty()) {
                    panel.ShowErrMsg(
                        QStringLiteral("%1 hat beim Download der Datei \"%2\" einen Befehl "
                                       "nicht angenommen (keine oder keine richtige Antwort); "
                                       "sie hält nicht sicher jeden Datensatz der Datei.")
                            .arg(addressed(outcome), shownName(args[1])));
                }
            } else {
                outcome = aFileSystem_Erase(link);
                if (!outcome.ok() && outcome.messages.isEmpty()) {
                    panel.ShowErrMsg(QStringLiteral("%1 hat das Löschen eines Datensatzes nicht "
                                                    "angenommen (keine oder keine richtige "
                                                    "Antwort); sie hält womöglich noch "
                                                    "Datensätze.")
                                         .arg(addressed(outcome)));
                }
            }
            panel.finish();
            if (!outcome.term.isEmpty()) {
                out(stdout, outcome.term + QLatin1Char('\n'));
            }
        } else if (name == QLatin1String("fs-protect")) {
            const bool wanted = args[2] == QLatin1String("on");
            if (setFileProtection(panel, wanted).ok()) {
                out(stdout, QStringLiteral("Schreibschutz %1\n")
                                .arg(wanted ? QStringLiteral("ein") : QStringLiteral("aus")));
            }
        } else if (name == QLatin1String("bootstrap")) {
            // Slots 2 to 4 use the same port map as the main port (COM1).
            BootGroup group(link, [&map] { return makeMainPort(map); });
            const Outcome outcome = aBootstrab_Download(
                group, boot_LoadSecondary(storedText(*store, secondaryLoaderSetting)));
            panel.finish();
            out(stdout, bootTable(outcome));
            const bool anyDone =
                std::any_of(outcome.boards.begin(), outcome.boards.end(),
                            [](const BoardState& board) { return board.state == bootDone; });
            if (!outcome.ok() && outcome.messages.isEmpty()) {
                panel.ShowErrMsg(anyDone
                                     ? QStringLiteral("Nicht jede Platine hat die Datei "
                                                      "übernommen.")
                                     : QStringLiteral("Keine Platine hat die Datei übernommen."));
            }
        } else if (name == QLatin1String("macro")) {
            MacroCounters counters;
            const Outcome outcome =
                runMacro(link, counters, static_cast<int16_t>(button), macroNumber);
            notAnswered(outcome);
            if (outcome.ok()) {
                out(stdout, *outcome.caption + QLatin1Char('\n'));
            }
        }
        panel.finish();
        return panel.messageCount() == 0 && !settingsRefused ? exitOk : exitFailed;
    } catch (const UsageError& e) {
        return usageFailure(e.text);
    } catch (const KestavonError& e) {
        out(stderr, QStringLiteral("Fehler: %1\n").arg(e.description()));
        return exitFailed;
    }
}

} // namespace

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
