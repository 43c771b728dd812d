// kestavon-cli end to end against zeko-sim over pseudo-terminals: what reaches the board,
// what the program prints on standard output and standard error, and its exit status.
#include "Fifo.h"
#include "IntelHex.h"
#include "SimProcess.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using kestavon::test::RawNamesDir;
using kestavon::test::rawNamesIn;
using kestavon::test::readAll;
using kestavon::test::readRawFile;
using kestavon::test::writeFile;
using kestavon::test::writeRawFile;

namespace {

// Runs the command-line program as a child process and checks its exit status and both output
// streams against what a simulated board received or stored. The tests share one settings file in
// a temporary folder: the fixture writes it, the simulator adds its port map, and the program
// reads it on its next run. A simulator therefore has to be started before a run that talks to a
// board. The checks treat status 0 as success, 1 as a command that failed and 2 as a call that was
// refused for its arguments or settings.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

struct CliOverPty : testing::Test {
    QTemporaryDir dir;
    QString ini = dir.filePath("kestavon.ini");
    QMap<QString, QString> environment; // more variables for kestavon-cli's runs

    void SetUp() override { writeFile(ini, "[SERIALCOMM]\nTIMEOUT=2\n"); }

    // Runs kestavon-cli with the test's settings file (unless the arguments name their own),
    // its standard output into `outputFile` where one is named.
    Result cli(QStringList arguments, bool ownSettings = true, const QString& outputFile = {}) {
        if (ownSettings) {
            arguments << "--settings" << ini;
        }
        QProcess p;
        // The window's store must not leak in: the per-user store is a fresh folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        for (auto v = environment.cbegin(); v != environment.cend(); ++v) {
            env.insert(v.key(), v.value());
        }
        p.setProcessEnvironment(env);
        if (!outputFile.isEmpty()) {
            p.setStandardOutputFile(outputFile);
        }
        p.start(KESTAVON_CLI_PATH, arguments);
        EXPECT_TRUE(p.waitForFinished(60000)) << arguments.join(' ').toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // An image of `size` bytes that differ from their neighbours, written to `path` as
    // Intel HEX.
    static std::vector<uint8_t> writeFirmware(const QString& path, size_t size) {
        std::vector<uint8_t> image(size);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        writeFile(path, kestavon::test::intelHex(image));
        return image;
    }

    // zeko-sim with its port map written into the test's settings file.
    kestavon::test::SimProcess sim(QStringList arguments) {
        return kestavon::test::SimProcess(ZEKO_SIM_PATH,
                                          QStringList{"--settings", ini} + arguments);
    }
};

} // namespace

// A shell that sets KESTAVON_SETTINGS once (as the demo prints) runs every command on those
// settings; --settings still wins, and a file that is not there is named with the variable.
TEST_F(CliOverPty, KestavonSettingsNamesTheSettingsFileAndEachLineNamesTheBoard) {
    auto board = sim({"--com", "2", "--device", "5"});
    environment["KESTAVON_SETTINGS"] = ini;
    const Result query = cli({"--port", "2", "--device", "5", "query"}, false);
    EXPECT_EQ(query.status, 0) << query.err.toStdString();
    EXPECT_EQ(query.out, "5\n");
    const Result silent =
        cli({"--port", "2", "--device", "6", "--timeout", "1", "keys", "ok"}, false);
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(silent.err.startsWith("COM2 ZEKO 6: Fehler: Die Platine mit ZEKO Nr 6 an COM2"))
        << silent.err.toStdString();

    environment["KESTAVON_SETTINGS"] = dir.filePath("none.ini");
    const Result missing = cli({"query"}, false);
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("\"%1\" (aus KESTAVON_SETTINGS) gibt es nicht")
                                         .arg(dir.filePath("none.ini"))))
        << missing.err.toStdString();
    EXPECT_EQ(cli({"--port", "2", "--device", "5", "query"}).out, "5\n") << "--settings wins";
}

// --json: standard output is one JSON document for every command, with the run's port,
// board, verdict, messages and figures; the text output is left out.
TEST_F(CliOverPty, JsonDescribesTheRunOfEveryCommand) {
    const QString hex = dir.filePath("fw.h86");
    writeFirmware(hex, 300);
    const QString edid = dir.filePath("edid.bin");
    kestavon::test::writeDdcFiles(dir);
    const QString script = dir.filePath("m.ksm");
    writeFile(script, "MAKRO1: <auf>\n:1:0x208C:0\n");
    const QString records = dir.filePath("r.ksf");
    const QStringList boardArguments{"--quiet",
                                     "--com",
                                     "1",
                                     "--device",
                                     "1",
                                     "--com",
                                     "2",
                                     "--device",
                                     "2",
                                     "--update",
                                     "38400",
                                     "--com",
                                     "3",
                                     "--device",
                                     "3",
                                     "--records",
                                     KESTAVON_SOURCE_DIR "/examples/demo-records.ksf",
                                     "--com",
                                     "4",
                                     "--device",
                                     "4",
                                     "--com",
                                     "5",
                                     "--ddc",
                                     "--com",
                                     "6",
                                     "--dvi"};
    auto boards = sim(boardArguments);
    struct Case {
        QStringList arguments;
        bool ok;
        const char* figure; // a figure the document holds, "" for none
    };
    const Case cases[] = {
        {{"query"}, true, "deviceNumberRead"},
        {{"keys", "ok"}, true, ""},
        {{"--port", "2", "--device", "2", "--baud", "38400", "update", hex}, true, "linesSent"},
        {{"--port", "3", "--device", "9", "keys", "up"}, false, ""},
        {{"--port", "5", "ddc", edid}, true, "bytesAcknowledged"},
        {{"--port", "6", "dvi", dir.filePath("blocks")}, true, "blocks"},
        {{"macro", script, "1"}, true, "caption"},
        {{"--port", "3", "--device", "3", "fs-upload", records}, true, "records"},
        {{"--port", "3", "--device", "3", "fs-download", records}, true, "records"},
        {{"--port", "4", "--device", "4", "fs-erase"}, true, "records"},
        {{"fs-protect", records, "on"}, true, "writeProtected"},
        {{"bootstrap", hex}, false, "boards"}, // the boards are not in their bootstrap mode
        {{"ports"}, true, "ports"},
    };
    for (const Case& c : cases) {
        const QString command = c.arguments.contains("keys") ? "keys" : [&] {
            for (const QString& a : c.arguments) {
                if (!a.startsWith("--") && a[0].isLetter() && !a.contains('/')) {
                    return a;
                }
            }
            return QString();
        }();
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result r = cli(QStringList{"--timeout", "1", "--json"} + c.arguments);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
        const QJsonObject o = doc.object();
        EXPECT_EQ(o["command"].toString(), command);
        EXPECT_EQ(o["ok"].toBool(), c.ok) << r.err.toStdString();
        EXPECT_EQ(o["exitStatus"].toInt(), r.status);
        EXPECT_EQ(r.status, c.ok ? 0 : 1);
        EXPECT_EQ(o["messages"].toArray().isEmpty(), c.ok);
        EXPECT_TRUE(o["seconds"].isDouble());
        if (*c.figure != '\0') {
            EXPECT_TRUE(o.contains(c.figure)) << r.out.toStdString();
        }
    }

    // What the board and the update say, as numbers and texts.
    const Result query = cli({"--json", "query"});
    const QJsonObject q = QJsonDocument::fromJson(query.out.toUtf8()).object();
    EXPECT_EQ(q["port"].toString(), "COM1");
    EXPECT_EQ(q["deviceNumber"].toInt(), 1);
    EXPECT_EQ(q["deviceNumberRead"].toInt(), 1);
    EXPECT_TRUE(QDateTime::fromString(q["started"].toString(), Qt::ISODateWithMs).isValid());
    const Result refused =
        cli({"--json", "--port", "3", "--device", "9", "--timeout", "1", "keys", "up"});
    const QJsonObject k = QJsonDocument::fromJson(refused.out.toUtf8()).object();
    ASSERT_EQ(k["messages"].toArray().size(), 1);
    EXPECT_TRUE(k["messages"][0].toString().startsWith("Die Platine mit ZEKO Nr 9 an COM3"));
    EXPECT_FALSE(k["device"].toString().isEmpty()) << refused.out.toStdString();
}

TEST_F(CliOverPty, KeysAndQueryReachTheBoardAndReportItsAnswer) {
    auto board = sim({"--com", "1", "--device", "3"});
    const Result up = cli({"keys", "up", "--device", "3"});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    // The frame shows how the command travels: device 03, then the code 0x208B with its low byte
    // first, then two zero bytes. The byte AE is the sum 03 + 8B + 20 + 00 + 00.
    EXPECT_TRUE(board.waitForLine("COM1 PC>  AA 55 03 8B 20 00 00 AE FF 00"));

    const Result query = cli({"query"});
    EXPECT_EQ(query.status, 0) << query.err.toStdString();
    EXPECT_EQ(query.out, "3\n");
    // An answer that cannot be written is no answer: a script must not read an empty file.
    const Result lost = cli({"query"}, true, "/dev/full");
    // Linux lets /dev/full be opened but fails each write to it with "no space left", which is
    // where the end of the message comes from.
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err,
              "Fehler: die Standardausgabe ließ sich nicht schreiben: der Datenträger ist voll.\n");

    // Another device number: the board keeps quiet, and the program says so.
    const Result silent = cli({"--device", "4", "--timeout", "1", "keys", "ok"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(silent.err.contains("Fehler: Die Platine mit ZEKO Nr 4 an COM1 (") &&
                silent.err.contains(") hat nicht geantwortet (ist die ZEKO Nr richtig"))
        << silent.err.toStdString();
    EXPECT_TRUE(silent.out.isEmpty());

    // A reply of the wrong length is an answer, if no right one; a query goes to any board.
    board.process().write("COM1 fault short-reply\n");
    // The simulator reads its commands on its own time. Without waiting for its report, the next
    // run could reach the board before the fault is in force.
    ASSERT_TRUE(board.waitForLine("COM1 device 3 faults short-reply"));
    const Result spoilt = cli({"--device", "3", "--timeout", "1", "keys", "ok"});
    EXPECT_EQ(spoilt.status, 1);
    EXPECT_TRUE(spoilt.err.contains(") hat nicht richtig geantwortet."))
        << spoilt.err.toStdString();
    // The first command clears the short replies and the second sets the new fault. The report
    // awaited below lists the second alone, which shows that both were carried out.
    board.process().write("COM1 faults off\nCOM1 fault silent\n");
    ASSERT_TRUE(board.waitForLine("COM1 device 3 faults silent"));
    const Result none = cli({"--timeout", "1", "query"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("Fehler: Die Platine an COM1 (") &&
                none.err.contains(") hat nicht geantwortet (ist die Platine angeschlossen"))
        << none.err.toStdString();
}

TEST_F(CliOverPty, UpdateStoresTheImageAndShowsProgressAsLines) {
    const QString hex = dir.filePath("fw.h86");
    const QString stored = dir.filePath("stored.bin");
    const std::vector<uint8_t> image = writeFirmware(hex, 1500);
    auto board =
        sim({"--quiet", "--com", "2", "--device", "5", "--update", "38400", "--image", stored});
    const Result r = cli({"--port", "2", "--device", "5", "--baud", "38400", "update", hex});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Fortschritt: 100 %")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Fehler"));
    EXPECT_TRUE(board.waitForLine("COM2 image " + stored));
    EXPECT_EQ(readAll(stored), QByteArray(reinterpret_cast<const char*>(image.data()),
                                          static_cast<qsizetype>(image.size())));

    // The same board, asked at another rate, never answers: the window's message, status 1.
    const Result wrongRate =
        cli({"--port", "2", "--device", "5", "--baud", "9600", "--timeout", "1", "update", hex});
    EXPECT_EQ(wrongRate.status, 1);
    EXPECT_TRUE(wrongRate.err.contains("Fehler: ")) << wrongRate.err.toStdString();

    // The store starts updates by command, as the window's check box does: the board, back in
    // command mode, takes the start and the file. --no-remote-start leaves the command out
    // for one run, and then the board never answers.
    QFile store(ini);
    ASSERT_TRUE(store.open(QIODevice::Append));
    store.write("[FIRMWARE]\nUpdateperRemote=1\n");
    store.close();
    const QStringList atRate{"--port", "2", "--device", "5", "--baud", "38400", "--timeout", "1"};
    const Result noStart = cli(atRate + QStringList{"--no-remote-start", "update", hex});
    EXPECT_EQ(noStart.status, 1);
    const auto fileLines = readAll(hex).count('\n');
    EXPECT_TRUE(noStart.err.contains(
        QStringLiteral("COM2 ZEKO 5: Fehler: Timeout\nCOM2 ZEKO 5: Fehler: Das Update endete vor "
                       "der ersten Zeile der Datei (%1 Zeilen).\n")
            .arg(fileLines)))
        << noStart.err.toStdString();
    const Result started = cli(atRate + QStringList{"update", hex});
    EXPECT_EQ(started.status, 0) << started.err.toStdString();
    EXPECT_FALSE(started.err.contains("endete")) << started.err.toStdString();

    // A board that falls silent in the middle (after its line 10, the safety line being its
    // line 0): the log says where the update stood, at the file's line 11.
    auto silent = sim({"--quiet", "--com", "3", "--device", "6", "--update", "38400", "--fault",
                       "silent-after=10"});
    const Result cut =
        cli({"--port", "3", "--device", "6", "--baud", "38400", "--timeout", "1", "update", hex});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(cut.err.contains(
        QStringLiteral("COM3 ZEKO 6: Fehler: Das Update endete bei Zeile 11 von %1 der Datei.\n")
            .arg(fileLines)))
        << cut.err.toStdString();
}

TEST_F(CliOverPty, BothDdcDownloadsStoreTheFiles) {
    const QString edid = dir.filePath("edid.bin");
    const QByteArray data = kestavon::test::writeDdcFiles(dir);
    const QString echoImage = dir.filePath("echo.bin");
    const QString dviImage = dir.filePath("dvi.bin");
    auto boards = sim({"--quiet", "--com", "1", "--ddc", "--image", echoImage, "--com", "2",
                       "--dvi", "--image", dviImage});

    const Result ddc = cli({"--port", "1", "ddc", edid});
    EXPECT_EQ(ddc.status, 0) << ddc.err.toStdString();
    EXPECT_TRUE(boards.waitForLine("COM1 image " + echoImage));
    EXPECT_EQ(readAll(echoImage), data);

    const Result dvi = cli({"--port", "2", "dvi", dir.filePath("blocks")});
    EXPECT_EQ(dvi.status, 0) << dvi.err.toStdString();
    EXPECT_EQ(dvi.out.toStdString(), "Übertragene DDC Datensätze:  1\n");
    EXPECT_TRUE(boards.waitForLine("COM2 image " + dviImage));
    EXPECT_EQ(readAll(dviImage).mid(128, 128), data.left(128));
}

// On a line with real timing a doubled answer comes a moment after the first, while the next
// record is already on its way: it must not be taken for that record's answer.
TEST_F(CliOverPty, AnswersThatComeTwiceNeverPassAWrongImageAsDone) {
    const QString hex = dir.filePath("fw.h86");
    const QString stored = dir.filePath("stored.bin");
    const std::vector<uint8_t> image = writeFirmware(hex, 600);
    const QString edid = dir.filePath("edid.bin");
    writeFile(edid, QByteArray(20, '\x5A'));
    QDir(dir.path()).mkdir("blocks");
    writeFile(dir.filePath("blocks/x00_panel.bin"), QByteArray(128, '\x33'));
    // Every answer twice, the second a millisecond later; line 5 rejected once. At 9600 baud
    // a line takes some 20 ms on the wire, so a busy machine's late wake-ups in zeko-sim stay
    // well within the time in which an answer can be told from a left-over.
    auto boards =
        sim({"--quiet",      "--pace",        "--com",   "1",     "--device", "5",
             "--update",     "9600",          "--image", stored,  "--fault",  "answer-twice",
             "--fault",      "reject-once=5", "--com",   "2",     "--ddc",    "--fault",
             "answer-twice", "--com",         "3",       "--dvi", "--fault",  "answer-twice"});

    // The update drops each second answer and sends line 5 again: the board holds the file.
    const Result update = cli({"--port", "1", "--device", "5", "--baud", "9600", "update", hex});
    EXPECT_EQ(update.status, 0) << update.err.toStdString();
    EXPECT_TRUE(boards.waitForLine("COM1 image " + stored));
    EXPECT_EQ(readAll(stored), QByteArray(reinterpret_cast<const char*>(image.data()),
                                          static_cast<qsizetype>(image.size())));

    // The downloads take such a byte for surplus: they fail, and say so.
    const Result ddc = cli({"--port", "2", "ddc", edid});
    EXPECT_EQ(ddc.status, 1);
    EXPECT_TRUE(ddc.err.contains("Fehler: Timeout")) << ddc.err.toStdString();
    const Result dvi = cli({"--port", "3", "dvi", dir.filePath("blocks")});
    EXPECT_EQ(dvi.status, 1);
    EXPECT_TRUE(dvi.err.contains("Fehler: Kommunikationsfehler")) << dvi.err.toStdString();
    EXPECT_EQ(dvi.out.toStdString(), "Übertragene DDC Datensätze:  0\n");
}

TEST_F(CliOverPty, MacroRunsTheNumberedMacroOfTheButton) {
    // The "%1" is deliberate. If the message were put together by chained calls of QString::arg, a
    // later argument would replace this part of the path, and the check for the full path below
    // would fail.
    const QString script = dir.filePath("m%1.ksm"); // named in a message as it stands
    // Both macros carry the same button name, so only the number given on the command line tells
    // them apart. The second has two commands, which shows that the run does not stop after the
    // first.
    writeFile(script, "MAKRO2: <auf>\n:3:0x208C:0\n\nMAKRO2: <zu>\n:3:0x20B6:0\n:3:0x20B7:0\n");
    auto board = sim({"--com", "1", "--device", "3"});

    const Result second = cli({"macro", script, "MAKRO2", "2"});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, "MAKRO2: <zu> #2\n");
    // This is the frame of the macro's last command, 0x20B7. Once it has been seen, a frame of the
    // first macro would already be among the lines, so the search below is meaningful.
    EXPECT_TRUE(board.waitForLine("COM1 PC>  AA 55 03 B7 20 00 00 DA FF 00"));
    EXPECT_FALSE(board.lines().join('\n').contains("AA 55 03 8C 20")); // not the first macro

    // A third macro is not there: nothing is sent, and the program says so.
    const int framesBefore = static_cast<int>(board.lines().size());
    // Here the button is given as a bare "2", and the message still calls it MAKRO2: both ways of
    // writing it mean the same button.
    const Result third = cli({"macro", script, "2", "3"});
    EXPECT_EQ(third.status, 1);
    EXPECT_TRUE(third.err.contains("Datei \"" + script + "\" gibt es kein 3. Makro MAKRO2"))
        << third.err.toStdString();
    EXPECT_EQ(board.lines().size(), framesBefore);
}

// A NUL ends a C string, an escape sequence clears the terminal, a field of megabytes fills
// it: what a file holds is quoted so that none of this happens.
TEST_F(CliOverPty, QuotedFileContentIsShownWholeVisibleAndShort) {
    const QByteArray timeout(1024 * 1024, '7');
    writeFile(ini, "[SERIALCOMM]\nTIMEOUT=" + timeout + "x\n");
    const QString script = dir.filePath("m.ksm");
    writeFile(script, QByteArray("MAKRO1: <auf\0zu>\n:3:0x208C:0\n", 29));
    auto board = sim({"--com", "1", "--device", "3"});

    const Result macro = cli({"--timeout", "2", "macro", script, "1"});
    EXPECT_EQ(macro.status, 0) << macro.err.toStdString();
    EXPECT_EQ(macro.out, "MAKRO1: <auf\\x00zu> #1\n");

    const Result keys = cli({"--device", "3", "keys", "ok"});
    EXPECT_EQ(keys.status, 1);
    EXPECT_EQ(keys.err,
              "COM1 ZEKO 3: Fehler: Das Feld \"Timout (sec)\" enthält keine ganze Zahl: \"" +
                  QString(60, QLatin1Char('7')) + QChar(0x2026) + "\".\n");

    const QString hex = dir.filePath("fw.h86");
    writeFile(hex, QByteArray(":03003000") + '\0' + "2337A1E\r\n:00000001FF\r\n");
    const Result update = cli({"--timeout", "2", "update", hex});
    EXPECT_EQ(update.status, 1);
    EXPECT_EQ(update.err, "COM1 ZEKO 1: Fehler: Die Datei \"" + hex +
                              "\" ist keine gültige Intel-HEX-Datei: Zeile 1: \"\\x00\" ist "
                              "keine Hexadezimalziffer. Es wurde nichts gesendet.\n");
}

TEST_F(CliOverPty, FileSystemRecordsGoUpEraseAndComeBack) {
    const QString records = QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf");
    const QString first = dir.filePath("first.ksf");
    const QString second = dir.filePath("second.ksf");
    auto board = sim({"--quiet", "--com", "1", "--records", records});

    const Result up = cli({"fs-upload", first});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    // The later comparisons rest on this file. If it were empty, an upload from the erased board
    // would equal it, and the round trip would prove nothing.
    EXPECT_FALSE(readAll(first).isEmpty());
    const Result erase = cli({"fs-erase"});
    EXPECT_EQ(erase.status, 0) << erase.err.toStdString();
    EXPECT_TRUE(erase.out.startsWith("File System Einträge gelöscht:")) << erase.out.toStdString();
    const Result empty = cli({"fs-upload", second});
    EXPECT_EQ(empty.status, 0);
    // This shows that the erase took effect. Otherwise the equality after the download could come
    // from records that had never left the board.
    EXPECT_NE(readAll(second), readAll(first));
    const Result down = cli({"fs-download", first});
    EXPECT_EQ(down.status, 0) << down.err.toStdString();
    const Result again = cli({"fs-upload", second});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(readAll(second), readAll(first));

    const Result on = cli({"fs-protect", first, "on"});
    EXPECT_EQ(on.status, 0) << on.err.toStdString();
    EXPECT_EQ(on.out, "Schreibschutz ein\n");
    // These flags are the mode bits of the file and not what the current user may do, so the check
    // gives the same result when the tests run as root.
    EXPECT_FALSE(QFileInfo(first).permissions() &
                 (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    EXPECT_EQ(cli({"fs-protect", first, "on"}).status, 0); // already on: stays on
    EXPECT_FALSE(QFileInfo(first).permissions() & QFile::WriteOwner);
    const Result off = cli({"fs-protect", first, "off"});
    EXPECT_EQ(off.status, 0);
    EXPECT_TRUE(QFileInfo(first).permissions() & QFile::WriteOwner);
    const Result missing = cli({"fs-protect", dir.filePath("none.ksf"), "on"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("none.ksf")) << missing.err.toStdString();
}

// The window stays silent when the board rejects a record; the command line must not report
// success then.
TEST_F(CliOverPty, FileSystemFailuresEndWithAnErrorStatus) {
    const QString records = QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf");
    auto board = sim({"--quiet", "--com", "1", "--fault", "reject-create=2"});
    const Result down = cli({"fs-download", records});
    // Status 1 and the message belong together: a script sees the status, a person reads which
    // file was being sent.
    EXPECT_EQ(down.status, 1);
    EXPECT_TRUE(down.err.contains("beim Download der Datei \"" + records + "\" einen Befehl"))
        << down.err.toStdString();

    // A deletion the board does not answer: the window counts it all the same.
    board.process().write("COM1 faults off\nCOM1 fault reject-delete=2\n");
    // The program may start only when the new fault is reported, or the erase could run against a
    // board that still rejects nothing.
    ASSERT_TRUE(board.waitForLine("COM1 device 1 faults reject-delete=2"));
    const Result erase = cli({"--timeout", "1", "fs-erase"});
    EXPECT_EQ(erase.status, 1);
    EXPECT_TRUE(erase.err.contains("hat das Löschen eines Datensatzes nicht angenommen"))
        << erase.err.toStdString();
    // The count is printed even though the run failed, so its presence on standard output is no
    // sign of success; the status is.
    EXPECT_TRUE(erase.out.startsWith("File System Einträge gelöscht:")) << erase.out.toStdString();

    const Result folder = cli({"fs-protect", dir.path(), "off"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(folder.err.contains("ist ein Ordner")) << folder.err.toStdString();
    EXPECT_TRUE(folder.out.isEmpty());
}

// A file the board cannot take whole is refused before the port opens, and the script that
// runs the download learns of it from the status.
TEST_F(CliOverPty, FsDownloadRefusesAFileItCannotTakeWhole) {
    auto board = sim({"--com", "1"});
    const QString nul = dir.filePath("nul.ksf");
    writeFile(nul,
              QByteArray("//MODUS DATEN\r\n:00AE 02") + '\0' + "D 1EC3 0000 0280 01E0\r\n\r\n");
    const Result cut = cli({"fs-download", nul});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "COM1 ZEKO 1: Fehler: Die Datei \"" + nul +
                           "\" ist keine File-System-Datei: in Zeile 2 steht an Stelle 9 das "
                           "Steuerzeichen \\x00; eine Datenzeile hält nur Wörter und "
                           "Leerzeichen.\n");
    EXPECT_TRUE(cut.out.isEmpty());

    // A file that holds no data line at all would load nothing (the window sends its rewind
    // pair and says nothing).
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        binary += static_cast<char>(i * 7);
    }
    QByteArray utf16("\xFF\xFE");
    for (const char c : readAll(QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf"))) {
        utf16 += c;
        utf16 += '\0';
    }
    for (const auto& [name, content] : {std::pair{"binary.bin", binary}, {"utf16.ksf", utf16}}) {
        const QString file = dir.filePath(name);
        writeFile(file, content);
        const Result none = cli({"fs-download", file});
        EXPECT_EQ(none.status, 1) << name;
        EXPECT_EQ(none.err, "COM1 ZEKO 1: Fehler: Die Datei \"" + file +
                                "\" enthält keine Datensätze (keine Zeile beginnt mit \":\"); es "
                                "wurde nichts gesendet.\n");
        EXPECT_TRUE(none.out.isEmpty());
    }
    EXPECT_FALSE(board.lines().join('\n').contains("PC>")) << "nothing reached the board";
}

// A disk that fills up while a file is copied takes part of a write without a failure; the
// failure and its cause come with the rest. A limit on the size of the files the program
// writes stands in for the disk (its signal ignored, the write fails as on a full disk).
TEST_F(CliOverPty, ACopyThatCannotBeWrittenWholeNamesTheFolderAndTheCause) {
    const QString temp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkdir(temp));
    const QString file = dir.filePath("big.ksf");
    writeFile(file, QByteArray(100 * 1024, 'A'));
    for (const char* command : {"fs-download", "update"}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("TMPDIR", temp);
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\"",
                            KESTAVON_CLI_PATH, "--settings", ini, command, file});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << command;
        EXPECT_TRUE(err.startsWith("COM1 ZEKO 1: Fehler: Die Datei \"" + file +
                                   "\" lässt sich nicht im Ordner \"" + temp +
                                   "\" zwischenspeichern: "))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Unbekannter Fehler")) << err.toStdString();
        EXPECT_TRUE(QDir(temp).isEmpty()) << "the copy is gone";
    }
}

TEST_F(CliOverPty, BootstrapLoadsTheBoardAndTablesEachPort) {
    const QString hex = dir.filePath("main.h86");
    const QString stored = dir.filePath("flash.bin");
    std::vector<uint8_t> image(600);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    writeFile(hex, kestavon::test::intelHex(image));
    // COM1 waits in its bootstrap mode; COM2 is a board that is not.
    auto boards = sim({"--quiet", "--com", "1", "--bootstrap", "--image", stored, "--com", "2"});
    const Result r = cli({"bootstrap", hex});
    // One board loaded is enough for status 0, although COM2 did not answer. How each port fared
    // has to be read from the table.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One heading and one row each for COM1 to COM4, so the index of a row is its port number. The
    // ASSERT stops the test before a shorter table is indexed past its end.
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("COM1") && lines[1].endsWith("OK")) << r.out.toStdString();
    EXPECT_TRUE(lines[2].startsWith("COM2") &&
                lines[2].endsWith("keine Antwort (keine Platine oder nicht im Bootstrap-Modus)"));
    EXPECT_TRUE(lines[3].endsWith("nicht beteiligt")); // COM3 has no device
    EXPECT_TRUE(boards.waitForLine("COM1 image " + stored));
    // Only the first 600 bytes are compared, so anything the board stores behind the image plays
    // no part in the result.
    EXPECT_EQ(readAll(stored).left(static_cast<qsizetype>(image.size())),
              QByteArray(reinterpret_cast<const char*>(image.data()),
                         static_cast<qsizetype>(image.size())));

    // No board in its bootstrap mode at all: the table, and status 1.
    const Result none = cli({"bootstrap", hex});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.contains("COM1")) << none.out.toStdString();

    // The loader the settings name, written by hand with a comma in its path, is the one the
    // board receives (QSettings reads such a value as a list).
    const QString loader = dir.filePath("lader,neu.bin");
    // The loader is recognised by its length: the board reports 10 bytes, which tells this file
    // from the loader used otherwise.
    writeFile(loader, QByteArray(10, '\x5A'));
    QFile store(ini);
    ASSERT_TRUE(store.open(QIODevice::Append));
    store.write(("\n[BOOTSTRAP]\nSecondaryLoader=" + loader + "\n").toUtf8());
    store.close();
    boards.process().write("COM1 bootstrap\n");
    const QDeadlineTimer patience(10000);
    // The board has already given this note when it started, so a plain wait for the line would be
    // satisfied at once. Only the second note shows that the command has put it back into its
    // bootstrap mode. After ten seconds the loop gives up, and the check below reports the failure
    // with all lines.
    while (boards.lines().count("COM1 note bootstrap") < 2 && !patience.hasExpired()) {
        QThread::msleep(10);
    }
    const Result withLoader = cli({"bootstrap", hex});
    // Only the arrival of the loader is checked here. The status of the run is left alone, as ten
    // filler bytes cannot be expected to carry a bootstrap to its end.
    EXPECT_TRUE(boards.waitForLine("COM1 note primary loader: secondary loader of 10 bytes"))
        << boards.lines().join('\n').toStdString() << withLoader.err.toStdString();
}

struct Locale {
    const char* name;
    const char* setting; // "" for none at all
};

class CliRawNames : public CliOverPty, public testing::WithParamInterface<Locale> {
protected:
    // kestavon-cli with its arguments as bytes, in the locale of the test's parameter only:
    // QProcess would hand on a byte that is no UTF-8 as the bytes of U+FFFD.
    Result cliBytes(QByteArrayList arguments, bool ownSettings = true) {
        if (ownSettings) {
            arguments << "--settings" << QFile::encodeName(ini);
        }
        std::vector<QByteArray> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("LANG=") && !entry.startsWith("LANGUAGE=") &&
                !entry.startsWith("LC_") && !entry.startsWith("XDG_CONFIG_HOME=")) {
                environment.push_back(entry);
            }
        }
        if (*GetParam().setting != '\0') {
            environment.emplace_back(GetParam().setting);
        }
        environment.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(dir.filePath("config")));
        QByteArray program = KESTAVON_CLI_PATH;
        std::vector<char*> argv{program.data()};
        for (QByteArray& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        const QString out = dir.filePath("cli.out");
        const QString err = dir.filePath("cli.err");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, QFile::encodeName(out).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, QFile::encodeName(err).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.constData(), &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return {};
        }
        return {WEXITSTATUS(status), QString::fromUtf8(readAll(out)),
                QString::fromUtf8(readAll(err))};
    }
};

// Names from a Latin-1 system on the command line, in a UTF-8 locale and in none (LANG unset,
// as a test harness may run, or LC_ALL=C): each command reaches the file of that very name
// and no other, and a message shows the byte as \xE4.
TEST_P(CliRawNames, EachCommandReachesTheFileOfThatName) {
    RawNamesDir raw;
    const QByteArray upload = raw.bytes("hoch-\xe4.ksf");
    const QByteArray plain = raw.bytes("plain.ksf");
    const QString echoImage = dir.filePath("echo.bin");
    const QString dviImage = dir.filePath("dvi.bin");
    auto boards =
        sim({"--quiet", "--com", "1", "--records",
             QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf"), "--com", "2",
             "--ddc", "--image", echoImage, "--com", "3", "--dvi", "--image", dviImage});

    // The records go into the named file, and no file of another name appears beside it.
    writeRawFile(upload, "alt\r\n");
    const Result up = cliBytes({"fs-upload", upload});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_EQ(cliBytes({"fs-upload", plain}).status, 0);
    EXPECT_TRUE(readRawFile(upload).startsWith("//")) << readRawFile(upload).toStdString();
    EXPECT_EQ(readRawFile(upload), readRawFile(plain));
    EXPECT_EQ(rawNamesIn(raw.bytes()), (QByteArrayList{"hoch-\xe4.ksf", "plain.ksf"}));

    // The board, emptied, takes its records back from that file.
    EXPECT_EQ(cliBytes({"fs-erase"}).status, 0);
    const Result down = cliBytes({"fs-download", upload});
    EXPECT_EQ(down.status, 0) << down.err.toStdString();
    writeRawFile(plain, {});
    EXPECT_EQ(cliBytes({"fs-upload", plain}).status, 0);
    EXPECT_EQ(readRawFile(plain), readRawFile(upload));
    const Result protect = cliBytes({"fs-protect", upload, "on"});
    EXPECT_EQ(protect.out, "Schreibschutz ein\n") << protect.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(upload.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);

    // The DDC file, and the settings from a file of such a name.
    QByteArray edid(300, '\0');
    for (int i = 0; i < edid.size(); ++i) {
        edid[i] = static_cast<char>(i * 13);
    }
    writeRawFile(raw.bytes("edid-\xe4.bin"), edid);
    writeRawFile(raw.bytes("einstellungen-\xe4.ini"), readAll(ini));
    const Result ddc = cliBytes({"--settings", raw.bytes("einstellungen-\xe4.ini"), "--port", "2",
                                 "ddc", raw.bytes("edid-\xe4.bin")},
                                false);
    EXPECT_EQ(ddc.status, 0) << ddc.err.toStdString();
    EXPECT_TRUE(boards.waitForLine("COM2 image " + echoImage));
    EXPECT_EQ(readAll(echoImage), edid);

    // A block file in a folder, both of such names.
    ASSERT_EQ(::mkdir(raw.bytes("DDC-\xe4").constData(), 0700), 0);
    writeRawFile(raw.bytes("DDC-\xe4/x00_b\xe4r.bin"), edid.left(128));
    const Result dvi = cliBytes({"--port", "3", "dvi", raw.bytes("DDC-\xe4")});
    EXPECT_EQ(dvi.status, 0) << dvi.err.toStdString();
    EXPECT_EQ(dvi.out.toStdString(), "Übertragene DDC Datensätze:  1\n");
    EXPECT_TRUE(boards.waitForLine("COM3 image " + dviImage));
    EXPECT_EQ(readAll(dviImage).left(128), edid.left(128));

    const Result missing = cliBytes({"fs-download", raw.bytes("n\xe4.ksf")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.toStdString(),
              ("COM1 ZEKO 1: Fehler: Die Datei \"" + raw.path() + "/n\\xE4.ksf\" gibt es nicht.\n")
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(Locales, CliRawNames,
                         testing::Values(Locale{"Utf8", "LANG=C.UTF-8"}, Locale{"None", ""},
                                         Locale{"C", "LC_ALL=C"}),
                         [](const testing::TestParamInfo<Locale>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CliOverPty, PortsListsTheMappedPseudoTerminal) {
    const QString link = dir.filePath("ttyBench");
    auto board = sim({"--com", "3", "--link", link});
    // The settings are written after the simulator has started, since it puts its own map into
    // this file. COM3 then leads to the link and not to the terminal's own name.
    writeFile(ini, QStringLiteral("[PORTS]\nCOM3=%1\n").arg(link).toUtf8());
    const Result r = cli({"ports"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10); // the header and COM1 to COM9
    EXPECT_TRUE(lines[0].startsWith("Port"));
    // The columns are padded with spaces of varying number; dropping the empty parts leaves one
    // entry per column as long as no entry contains a space itself.
    const QStringList com3 = lines[3].split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(com3.size(), 4);
    EXPECT_EQ(com3[0], "COM3");
    EXPECT_EQ(com3[1], link);
    EXPECT_EQ(com3[2], "ja"); // exists
    EXPECT_EQ(com3[3], "ja"); // may be opened
    EXPECT_EQ(com3[4], "-");  // a pseudo-terminal has no stable name
    EXPECT_TRUE(lines[4].startsWith("COM4"));
}

// A FIFO where the window's settings file belongs: its read would wait for a writer for ever.
// The command says so, runs with the defaults and ends with status 1.
TEST_F(CliOverPty, AWindowSettingsFileThatIsNoRegularFileIsNotRead) {
    const QString conf = dir.filePath("config/Kestavon/Kestavon.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(conf).path()));
    const kestavon::test::Fifo fifo(conf);
    const Result ports = cli({"ports"}, false);
    EXPECT_EQ(ports.status, 1);
    EXPECT_EQ(ports.err, "Fehler: Die Einstellungsdatei \"" + conf +
                             "\" ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe oder "
                             "ein Socket. Sie wird nicht gelesen; es gelten die Vorgaben.\n");
    EXPECT_TRUE(ports.out.contains("COM1")) << "the table of the defaults";
    EXPECT_TRUE(fifo.standsAsItWas());
}

TEST_F(CliOverPty, MissingPortIsNamedInTheMessage) {
    const Result missing = cli({"--port", dir.filePath("ttyNone"), "keys", "up"});
    EXPECT_EQ(missing.status, 1);
    // Named by the device given, then in the message as the COM port it stands for.
    EXPECT_EQ(missing.err,
              QStringLiteral("%1 ZEKO 1: Fehler: Die Schnittstelle COM1 (%1) gibt es nicht.\n")
                  .arg(dir.filePath("ttyNone")));
}

TEST_F(CliOverPty, PortWithoutPermissionIsNamedInTheMessage) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "runs as root, who may open any device: the row of a port without "
                        "permission is left out";
    }
    const QString link = dir.filePath("ttyLocked");
    auto board = sim({"--com", "1", "--link", link});
    // Mode 0 takes the access away from the owner too, so the program is refused although it runs
    // as the user who owns the terminal. The link is resolved first, because the mode that counts
    // is the device's.
    ASSERT_EQ(::chmod(QFileInfo(link).canonicalFilePath().toLocal8Bit().constData(), 0), 0);
    const Result locked = cli({"--port", link, "query"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(locked.err.contains(QStringLiteral("(%1) darf nicht geöffnet werden: keine "
                                                   "Berechtigung.")
                                        .arg(link)))
        << locked.err.toStdString();
}

TEST_F(CliOverPty, BadUsageEndsWithStatusTwoBeforeTouchingAPort) {
    // The rows cover missing, unknown and surplus words, options that contradict each other, and
    // values just out of range: 2147483648 is one more than a signed 32-bit number holds, and
    // macro 0 lies before the first. The test creates none of the files named here, yet status 2
    // is expected, so the arguments have to be judged before a file is opened.
    const QStringList cases[] = {
        {},
        {"flash"},
        {"keys"},
        {"keys", "jump"},
        {"query", "extra"},
        {"--frobnicate", "query"},
        {"--baud", "57600", "update", "x.h86"},
        {"--device", "256", "query"},
        {"--port", "2147483648", "query"},
        {"--parity", "odd", "query"},
        {"--remote-start", "--no-remote-start", "update", "x.h86"},
        {"--timeout", "soon", "query"},
        {"macro", "m.ksm", "6"},
        {"macro", "m.ksm", "1", "0"},
        {"fs-protect", "x.ksf", "maybe"},
        {"fs-erase", "x.ksf"},
        {"bootstrap"},
        {"--port", "2", "bootstrap", "x.h86"},
    };
    for (const QStringList& args : cases) {
        // The helper adds the settings option to each row, so the empty row stands for a call with
        // options but no command.
        const Result r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("kestavon-cli --help")) << r.err.toStdString();
    }
    const Result noStore = cli({"--settings", dir.filePath("none.ini"), "query"}, false);
    // A settings file named explicitly has to exist; going on with default values would hide a
    // mistyped path.
    EXPECT_EQ(noStore.status, 2);
    const QString firmware = dir.filePath("fw.h86");
    // This is the end record of an Intel HEX file: a valid firmware file, but one without a single
    // settings entry, as when the two files are mixed up on the command line.
    writeFile(firmware, ":00000001FF\n");
    const Result notSettings = cli({"--settings", firmware, "query"}, false);
    EXPECT_EQ(notSettings.status, 2);
    EXPECT_TRUE(notSettings.err.contains("enthält keine Einstellungen"))
        << notSettings.err.toStdString();

    const Result help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // German throughout, Qt's parser texts too.
    EXPECT_TRUE(help.out.startsWith("Aufruf: kestavon-cli")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Rückgabewert:"));
    EXPECT_TRUE(help.out.contains("fs-download, fs-erase, fs-protect, bootstrap"));
    const Result unknown = cli({"--frobnicate", "query"});
    EXPECT_TRUE(unknown.err.contains("Unbekannte Option 'frobnicate'"))
        << unknown.err.toStdString();
    const Result version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so the test does not change with the version number.
    EXPECT_TRUE(version.out.startsWith("kestavon-cli ")) << version.out.toStdString();
}
