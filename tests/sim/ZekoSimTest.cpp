// zeko-sim as a program: a board on a pseudo-terminal, reached through the real serial layer
// by the port map it writes.
#include "CommLink.h"
#include "DeviceSerialPort.h"
#include "FileSystemFile.h"
#include "PortMap.h"
#include "RecordingPanel.h"
#include "RemoteKeys.h"
#include "SimCommands.h"
#include "SimOptions.h"
#include "SimProcess.h"
#include "SimTestUtil.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace kestavon;
using kestavon::test::hex;
using kestavon::test::hexRecord;
using kestavon::test::RecordingPanel;
using kestavon::test::safetyLine;
using kestavon::test::SimProcess;

namespace {

// Generous bound for the program's replies on a loaded machine; no test waits it out.
constexpr int patienceMs = 20000;

// The PC's end of a zeko-sim line, in plain POSIX: raw, 8 data bits, no parity (a
// pseudo-terminal has none).
class PtyClient {
public:
    // A failed open leaves fd_ at -1, which tests check with isOpen(). Raw mode matters because
    // the terminal would otherwise echo bytes, collect them into lines and translate control
    // characters, which spoils binary records. The speed has to match the board's rate, since the
    // simulator reads the line settings from the terminal.
    PtyClient(const QString& path, speed_t speed) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios tio{};
        if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
            cfmakeraw(&tio);
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~PtyClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }

    // A short write counts as a failure. The ASSERT leaves this function but not the calling test,
    // which runs on to its receive.
    void send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits for `count` bytes; fewer when the patience runs out.
    std::vector<uint8_t> receive(size_t count) {
        std::vector<uint8_t> bytes;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
        // Polling in steps of 100 ms lets the loop look at the deadline even when nothing arrives.
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                uint8_t buffer[256];
                // Reads no more than is still wanted, so bytes beyond `count` stay in the terminal
                // for the next receive.
                const ssize_t n =
                    ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
                if (n > 0) {
                    bytes.insert(bytes.end(), buffer, buffer + n);
                }
            }
        }
        return bytes;
    }

private:
    int fd_ = -1;
};

const std::vector<uint8_t> openingLine = hex("04 00 00 80 FF FF FF 7F 00");
const std::vector<uint8_t> endRecord = hex("00 00 00 01 FF");

TEST(ZekoSim, BoardOnAPseudoTerminalAnswersTheSerialLayer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The link's folder does not exist yet: zeko-sim makes it.
    const QString link = dir.filePath(QStringLiteral("zeko/COM1"));
    const QString ini = dir.filePath(QStringLiteral("kestavon.ini"));
    SimProcess sim(ZEKO_SIM_PATH,
                   {"--settings", ini, "--com", "1", "--device", "3", "--link", link});

    // The first line of output has four words: the port, the pseudo-terminal's device, one that is
    // not compared here, and the link.
    const QStringList first = sim.lines().first().split(' ');
    ASSERT_EQ(first.size(), 4) << sim.lines().join('\n').toStdString();
    EXPECT_EQ(first[0], "COM1");
    EXPECT_TRUE(first[1].startsWith("/dev/"));
    EXPECT_EQ(first[3], link);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), first[1]);

    // The test writes nothing to this file itself, so the entry for COM1 can only come from the
    // simulator.
    QSettings store(ini, QSettings::IniFormat);
    const PortMap map = PortMap::load(store);
    EXPECT_EQ(map.devicePath(1), link);

    RecordingPanel panel;
    SystemClock clock;
    CommLink commLink(panel, clock, std::make_unique<DeviceSerialPort>(map));

    // The query goes to device 0 and the board answers with its own number, 03, which ends up in
    // the panel's field. Both checksums are plain sums: 50 + 55 = A5 in the request and 03 + 50 +
    // 03 = 56 in the reply.
    aSerialComm_QueryZEKONo(commLink);
    EXPECT_EQ(panel.fieldText(Field::SerialComm_ZEKONo), "3");
    EXPECT_TRUE(sim.waitForLine("COM1 PC>  AA 55 00 00 50 00 55 A5 FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM1 <ZEKO AA 55 03 00 50 03 00 56 FE 00"));
    // The program asked for even parity, which the pseudo-terminal cannot show.
    EXPECT_TRUE(
        sim.waitForLine("COM1 line 9600,8,1 (Parität unbekannt: ein Pseudo-Terminal überträgt "
                        "keine)"));
    // The simulator must not report "n" for a parity it cannot know.
    EXPECT_FALSE(sim.lines().join('\n').contains("9600,n,8,1"));

    keyCommand(commLink, cmdKeyUp); // the port was closed in between and opens again
    EXPECT_EQ(commLink.RxDStatus, status::correct);
    EXPECT_TRUE(sim.waitForLine("COM1 PC>  AA 55 03 8B 20 00 00 AE FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM1 <ZEKO AA 55 03 8B 20 00 00 AE FE 00"));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();

    sim.process().terminate();
    ASSERT_TRUE(sim.process().waitForFinished(patienceMs));
    // terminate() sends SIGTERM. QProcess would report CrashExit if the signal had killed the
    // program, so a normal exit with code 0 shows that the simulator catches it and shuts down in
    // order, which is also when the link is removed.
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()); // its link goes with it
}

TEST(ZekoSim, FaultSwitchedOnFromStandardInput) {
    SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "2"});
    RecordingPanel panel;
    SystemClock clock;
    // CommLink takes its port number from this field. It has to be 2, the one port in the map
    // built below from what the simulator printed.
    panel.fields[Field::SerialComm_Port] = "2";
    CommLink commLink(panel, clock,
                      std::make_unique<DeviceSerialPort>(PortMap({{2, sim.ports().at(2)}})));

    sim.process().write("COM2 fault bad-checksum\n");
    // Standard input and the pseudo-terminal are separate channels with no order between them.
    // Without waiting for this line the key command could reach the board before the fault is on.
    ASSERT_TRUE(sim.waitForLine("COM2 device 1 faults bad-checksum"));
    keyCommand(commLink, cmdKeyUp);
    // The bits stand for the parts of the reply that were right: start bytes, command echo and end
    // bytes are set, and the checksum is what is missing.
    EXPECT_EQ(commLink.RxDStatus, status::startBytes | status::commandEcho | status::endBytes);

    sim.process().write("COM2 fault bad-checksum off\n");
    ASSERT_TRUE(sim.waitForLine("COM2 device 1 faults none"));
    keyCommand(commLink, cmdKeyUp);
    EXPECT_EQ(commLink.RxDStatus, status::correct);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();

    // The last command of a piped script may lack its line end.
    sim.process().write("COM2 device 7");
    sim.process().closeWriteChannel();
    EXPECT_TRUE(sim.waitForLine("COM2 device 7 faults none"));
}

TEST(ZekoSim, UpdateIsStoredAndWrittenToTheImageFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    // With "--update" the board is in its update from the start, so no start command is sent and
    // the first bytes on the line are the opening record.
    SimProcess sim(ZEKO_SIM_PATH,
                   {"--quiet", "--com", "1", "--update", "115200", "--image", imagePath});
    ASSERT_TRUE(sim.waitForLine("COM1 note update 115200 addressed"));
    PtyClient pc(sim.ports().at(1), B115200);
    ASSERT_TRUE(pc.isOpen());

    // The transfer goes record by record, and the next one is sent after the FF for the last has
    // come. The closing length 1F = 31 counts 9 + 8 + 9 + 5 bytes.
    for (const auto& line : {openingLine, hex("03 00 30 00 02 33 7A 1E"),
                             hex("04 00 00 80 1F 00 00 00 5D"), endRecord}) {
        pc.send(line);
        EXPECT_EQ(pc.receive(1), hex("FF"));
    }
    // The FF for the end record does not tell whether the file is there yet, so the test waits for
    // this line before it opens the image. The note about the closing length was logged earlier in
    // the transfer, which is why the next check can do with a patience of 0.
    ASSERT_TRUE(sim.waitForLine("COM1 image " + imagePath, patienceMs));
    EXPECT_TRUE(sim.waitForLine("COM1 note closing length 31 matches", 0));
    QFile image(imagePath);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    // 0x30 bytes of FF for the addresses below the data, then the three data bytes: 51 in total.
    QByteArray expected(0x30, '\xFF');
    expected.append("\x02\x33\x7A", 3);
    EXPECT_EQ(image.readAll(), expected);
    // Nothing left beside it from the replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"image.bin"});

    // The line goes quiet: the board runs its firmware again and takes commands.
    ASSERT_TRUE(sim.waitForLine("COM1 note command", patienceMs));
}

TEST(ZekoSim, UpdateStartedAndSpoiledFromStandardInput) {
    SimProcess sim(ZEKO_SIM_PATH, {"--com", "1"});
    sim.process().write("COM1 update 38400 ring\n");
    ASSERT_TRUE(sim.waitForLine("COM1 note update 38400 ring"));
    sim.process().write("COM1 fault reject-once=1\n");
    ASSERT_TRUE(sim.waitForLine("COM1 device 1 faults reject-once=1"));

    PtyClient pc(sim.ports().at(1), B38400);
    ASSERT_TRUE(pc.isOpen());
    pc.send(openingLine);
    EXPECT_EQ(pc.receive(openingLine.size()), openingLine);
    const std::vector<uint8_t> line = hexRecord(0x00, 0x0010, {0xAB, 0xCD});
    pc.send(line);
    std::vector<uint8_t> rejected = line;
    // A rejection changes the type byte alone. The checksum remains 76, computed for type 00 as 02
    // + 10 + AB + CD + 76 = 0x200, and so it no longer fits the echoed bytes.
    rejected[3] = 0xFF;
    EXPECT_EQ(pc.receive(line.size()), rejected);
    pc.send(line);
    EXPECT_EQ(pc.receive(line.size()), line); // the second sending is taken
    EXPECT_TRUE(sim.waitForLine("COM1 note line 1 rejected (reject-once)"));
    EXPECT_TRUE(sim.waitForLine("COM1 <ZEKO 02 00 10 FF AB CD 76"));
}

TEST(ZekoSim, DdcModesSwitchedFromStandardInput) {
    SimProcess sim(ZEKO_SIM_PATH, {"--com", "1"});
    PtyClient pc(sim.ports().at(1), B9600);
    ASSERT_TRUE(pc.isOpen());
    sim.process().write("COM1 ddc\n");
    ASSERT_TRUE(sim.waitForLine("COM1 note ddc echo"));
    // In command mode these three bytes would be the start of a frame and the board would wait for
    // the rest. Getting them back at once shows that the echo mode does not look for frames.
    pc.send(hex("AA 55 01"));
    EXPECT_EQ(pc.receive(3), hex("AA 55 01")) << "a frame start is echoed like any byte";

    sim.process().write("COM1 dvi\n");
    ASSERT_TRUE(sim.waitForLine("COM1 note dvi records"));
    // The single byte FA tells the two modes apart: an echo of this record would begin with 3A.
    pc.send(hex("3A 00 00 00 FF FF FF FF FF FF 00 CB"));
    EXPECT_EQ(pc.receive(1), hex("FA"));

    sim.process().write("COM1 command\n");
    ASSERT_TRUE(sim.waitForLine("COM1 note command"));
    // The terminal has stayed open since the start, so the board changes modes on a live line and
    // must not carry bytes from the earlier modes into this frame.
    pc.send(hex("AA 55 01 8B 20 00 00 AC FF 00"));
    EXPECT_EQ(pc.receive(10), hex("AA 55 01 8B 20 00 00 AC FE 00"));
}

TEST(ZekoSim, PacedTransferTakesAtLeastItsWireTime) {
    SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--pace", "--com", "1", "--update-ring", "9600"});
    PtyClient pc(sim.ports().at(1), B9600);
    ASSERT_TRUE(pc.isOpen());
    // A record with 16 data bytes is 21 bytes long, so the closing length is 9 + 2 * 21 + 9 + 5 =
    // 65.
    const std::vector<std::vector<uint8_t>> lines = {
        openingLine, hexRecord(0x00, 0x0000, std::vector<uint8_t>(16, 0x5A)),
        hexRecord(0x00, 0x0010, std::vector<uint8_t>(16, 0xA5)), safetyLine(9 + 2 * 21 + 9 + 5),
        endRecord};
    size_t bytesOnTheWire = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& line : lines) {
        pc.send(line);
        // The next line goes out after the whole echo is in, so sending and echoing do not overlap
        // and their times add up: 130 bytes * 11 bits / 9600 is about 0.149 s.
        EXPECT_EQ(pc.receive(line.size()), line);
        bytesOnTheWire += 2 * line.size(); // the line and its echo
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // 11 bits a byte at 9600 baud: 65 bytes each way take 149 ms.
    const double wireSeconds = static_cast<double>(bytesOnTheWire) * 11.0 / 9600.0;
    // A pseudo-terminal passes bytes on without regard to its baud rate, so this time can only
    // come from "--pace". There is no upper bound, because a loaded machine may take longer.
    EXPECT_GE(took.count(), wireSeconds);
    EXPECT_TRUE(sim.waitForLine("COM1 note closing length 65 matches"));
}

TEST(ZekoSim, HelpListsTheUpdateOptionsAndFaults) {
    QProcess sim;
    sim.start(ZEKO_SIM_PATH, {"--help"});
    ASSERT_TRUE(sim.waitForFinished(patienceMs));
    EXPECT_EQ(sim.exitCode(), 0);
    const QString help = QString::fromUtf8(sim.readAllStandardOutput());
    // "--late-delay" is looked for twice: in brackets as in the usage line, and followed by two
    // spaces as in the list that explains the options.
    for (const char* text :
         {"[--late-delay SEKUNDEN]", "--late-delay SEKUNDEN  ", "Beispiel:", "Beenden: Strg+C",
          "--pace", "--update RATE", "--update-ring RATE", "--image DATEI", "--ddc", "--dvi",
          "--records DATEI", "--records-out DATEI"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
    }
}

// The lines of a section of the help: from the one after `heading` up to a blank line.
QStringList section(const QStringList& help, const QString& heading) {
    QStringList lines;
    // A heading may span several lines, so a block of as many lines is compared. If it does not
    // occur, the result is an empty list.
    const QStringList head = heading.split('\n');
    for (qsizetype i = 0; i + head.size() <= help.size(); ++i) {
        if (help.mid(i, head.size()) == head) {
            for (qsizetype k = i + head.size(); k < help.size() && !help[k].isEmpty(); ++k) {
                // simplified() removes the indentation and shrinks the gap between columns to one
                // space, so callers can build the expected line with single spaces.
                lines.append(help[k].simplified());
            }
            break;
        }
    }
    return lines;
}

TEST(ZekoSim, HelpListsEveryStdinWordAndEveryFaultOfTheTables) {
    QProcess sim;
    sim.start(ZEKO_SIM_PATH, {"--help"});
    ASSERT_TRUE(sim.waitForFinished(patienceMs));
    const QStringList help = QString::fromUtf8(sim.readAllStandardOutput()).split('\n');

    // Each word with its arguments and what it does; one that has no text of its own shares
    // the line of the word before ("COM1 ddc | dvi").
    const QStringList wordLines =
        section(help, QStringLiteral("Befehle auf der Standardeingabe, eine Zeile je Befehl:"));
    const std::span<const sim::StdinWord> words = sim::stdinWords();
    qsizetype shown = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].description == nullptr) {
            continue;
        }
        QString usage = QStringLiteral("COM1 ") + words[i].word;
        // Collects the words that follow without a description, up to the next one that has its
        // own. For "ddc" followed by "dvi" this gives "COM1 ddc | dvi".
        for (size_t k = i + 1; k < words.size() && words[k].description == nullptr; ++k) {
            usage += QStringLiteral(" | ") + words[k].word;
        }
        // A word without arguments would leave a space at the end of the usage; simplified() takes
        // it off before the description is joined on.
        const QString line = (usage + ' ' + words[i].arguments).simplified() + ' ' +
                             QString::fromUtf8(words[i].description);
        EXPECT_TRUE(wordLines.contains(line)) << line.toStdString();
        ++shown;
    }
    // Together with the contains() checks, equal counts mean that the help has no line for a word
    // missing from the table.
    EXPECT_EQ(wordLines.size(), shown) << wordLines.join('\n').toStdString();

    // Each mode's faults under its own heading, every one of them and no other.
    qsizetype faults = 0;
    qsizetype first = help.size(); // the first heading
    for (const sim::FaultTable* table : sim::faultTables()) {
        const QString heading = QString::fromUtf8(table->heading);
        // indexOf gives -1 for a heading that is not in the help, and min keeps it. The ASSERT_GE
        // below then stops the test before help.begin() + first would point outside the list.
        first = std::min(first, help.indexOf(heading.section('\n', 0, 0)));
        const QStringList lines = section(help, heading);
        QStringList expected;
        for (const sim::FaultName& fault : table->names) {
            expected.append(QString::fromStdString(sim::faultUsage(fault)) + ' ' +
                            QString::fromUtf8(fault.description));
        }
        EXPECT_EQ(lines, expected) << table->heading;
        faults += expected.size();
    }
    ASSERT_GE(first, 0);
    // Counts the indented lines from the first fault heading to the end of the help. One that
    // belongs to no table makes the count too high.
    EXPECT_EQ(std::count_if(help.begin() + first, help.end(),
                            [](const QString& line) { return line.startsWith("  "); }),
              faults);
}

TEST(ZekoSim, TheMessageOnAnUnknownWordNamesEveryWord) {
    // The message joins its words with commas and a final " und "; turning that into a comma lets
    // one split give the whole list.
    const QStringList named =
        QString::fromStdString(sim::knownWords()).replace(" und ", ", ").split(", ");
    QStringList words;
    for (const sim::StdinWord& word : sim::stdinWords()) {
        // The table may hold a word more than once, with different arguments, while the message
        // has to name it once. The named list is not thinned out, so a repetition there fails the
        // comparison.
        if (!words.contains(word.word)) {
            words.append(word.word);
        }
    }
    std::sort(words.begin(), words.end());
    QStringList sorted = named;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, words);
}

TEST(ZekoSim, ModeOptionsThatExcludeEachOtherAreNamed) {
    // The order of "--update" and "--ddc" does not change the message, and with both "--ddc" and
    // "--dvi" the later one is named. A clash with "--update" is reported ahead of one with
    // "--bootstrap". Modes belong to their port, so "--bootstrap" on COM2 does not clash with
    // COM3. An unknown option wins even when it comes after a clash, so clashes are judged once
    // the arguments have been read.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--com", "1", "--update", "9600", "--ddc"},
         "COM1: --update und --ddc schließen sich aus."},
        {{"--com", "1", "--ddc", "--update", "9600"},
         "COM1: --update und --ddc schließen sich aus."},
        {{"--com", "1", "--update-ring", "9600", "--dvi"},
         "COM1: --update und --dvi schließen sich aus."},
        {{"--com", "1", "--ddc", "--dvi", "--update", "9600"},
         "COM1: --update und --dvi schließen sich aus."},
        {{"--com", "1", "--bootstrap", "--update", "9600"},
         "COM1: --bootstrap schließt --update, --ddc und --dvi aus."},
        {{"--com", "1", "--dvi", "--bootstrap"},
         "COM1: --bootstrap schließt --update, --ddc und --dvi aus."},
        {{"--com", "1", "--bootstrap", "--update", "9600", "--ddc"},
         "COM1: --update und --ddc schließen sich aus."},
        {{"--com", "1", "--com", "2", "--bootstrap", "--com", "3", "--update", "9600", "--dvi"},
         "COM3: --update und --dvi schließen sich aus."},
        {{"--com", "1", "--update", "9600", "--ddc", "--frob"}, "Unbekannte Option \"--frob\"."},
    };
    for (const auto& [args, text] : cases) {
        bool help = false;
        try {
            sim::parseArguments(args, help);
            // Reached when parseArguments accepts the arguments; without it a clash that goes
            // unnoticed would pass the test.
            ADD_FAILURE() << text;
        } catch (const sim::ArgumentError& e) {
            EXPECT_EQ(e.text, text);
        }
    }
}

TEST(ZekoSim, TheLastModeOptionCounts) {
    using Mode = sim::ModeStart::Mode;
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        int32_t baudRate;
        sim::UpdateAck ack;
    };
    // These combinations do not exclude each other: "--update" with "--update-ring", and "--ddc"
    // with "--dvi". Modes without a rate leave baudRate at 0 and ack at Addressed.
    const Case cases[] = {
        {{"--update", "9600"}, Mode::Update, 9600, sim::UpdateAck::Addressed},
        {{"--update", "9600", "--update-ring", "19200"}, Mode::Update, 19200, sim::UpdateAck::Ring},
        {{"--ddc", "--dvi"}, Mode::DviLvds, 0, sim::UpdateAck::Addressed},
        {{"--dvi", "--ddc"}, Mode::DdcEcho, 0, sim::UpdateAck::Addressed},
        {{"--bootstrap"}, Mode::Bootstrap, 0, sim::UpdateAck::Addressed},
    };
    for (const Case& c : cases) {
        // The port comes first because a mode option applies to the port named before it.
        std::vector<std::string> args = {"--com", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        bool help = false;
        const sim::Options options = sim::parseArguments(args, help);
        // The two ASSERTs protect ports[0] and modes.back() below, which need at least one entry.
        ASSERT_EQ(options.ports.size(), 1u);
        ASSERT_FALSE(options.ports[0].modes.empty());
        const sim::ModeStart& start = options.ports[0].modes.back();
        EXPECT_EQ(start.mode, c.mode) << c.args.back();
        EXPECT_EQ(start.baudRate, c.baudRate) << c.args.back();
        EXPECT_EQ(start.ack, c.ack) << c.args.back();
    }
}

TEST(ZekoSim, AnUnknownWordOnStandardInputIsNamed) {
    SimProcess sim(ZEKO_SIM_PATH, {"--quiet", "--com", "1"});
    // Some rows give just the beginning of the message, so the list of known faults can grow
    // without a change here.
    const std::pair<const char*, const char*> cases[] = {
        {"hilfe", "zeko-sim: unbekanntes Wort \"hilfe\": ein Befehl beginnt mit dem Port (COM1)"},
        {"COM1 reset", "zeko-sim: unbekanntes Wort \"reset\"; bekannt sind fault, faults, device, "
                       "update, bootstrap, records, ddc, dvi und command."},
        {"COM1 update 115200 rng", "zeko-sim: \"COM1 update 115200 rng\" ist so unbekannt"},
        {"COM1 ddc now", "zeko-sim: \"COM1 ddc now\" ist so unbekannt"},
        {"COM9 faults off", "zeko-sim: COM9 gibt es hier nicht; da sind: COM1."},
        {"COM1 fault sometimes", "zeko-sim: Unbekannter Fehler \"sometimes\"; bekannt sind: "},
        {"COM1 fault reject-once=-1",
         "zeko-sim: Der Fehler \"reject-once\" braucht eine Zahl ab 0: \"reject-once=N\"."},
        {"COM1 fault nak on", "zeko-sim: Der Fehler \"nak\" braucht eine Zahl ab 0"},
        {"COM1 fault late=2", "zeko-sim: Der Fehler \"late\" nimmt keine Zahl: \"late\"."},
    };
    // One process gets the whole list in turn, so a refused line must leave the simulator running
    // and reading the next one.
    for (const auto& [line, answer] : cases) {
        sim.process().write(QByteArray(line) + "\n");
        EXPECT_TRUE(sim.waitForLine(QString::fromUtf8(answer))) << line;
    }
}

TEST(ZekoSim, ARecordsFileLargerThanTheBoardIsRefusedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.txt");
    QByteArray records;
    // Runs to one more than the capacity of 1024 records, each with its own key, so the file holds
    // 1025 and is too large by a single record.
    for (uint16_t key = 1; key <= sim::RecordFileSystem::defaultCapacity + 1; ++key) {
        records += recordLines(BoardRecord{key});
    }
    test::writeFile(path, records);
    const QString refusal =
        QStringLiteral("zeko-sim: %1 hält 1025 Datensätze, die Platine fasst 1024.").arg(path);

    QProcess atStart;
    atStart.start(ZEKO_SIM_PATH, {"--com", "1", "--records", path});
    ASSERT_TRUE(atStart.waitForFinished(patienceMs));
    // Code 1, not the 2 for bad arguments: the command line is in order here, and it is the
    // content of the file that is refused.
    EXPECT_EQ(atStart.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(atStart.readAllStandardError()).contains(refusal));

    SimProcess sim(ZEKO_SIM_PATH, {"--com", "1"});
    sim.process().write(("COM1 records load " + path + "\n").toLocal8Bit());
    // The same refusal during a run names the port in front instead of the program, so the
    // "zeko-sim: " prefix is cut off before comparing.
    EXPECT_TRUE(sim.waitForLine("COM1: " + refusal.mid(QStringLiteral("zeko-sim: ").size())));
}

TEST(ZekoSim, BadArgumentsEndWithCode2) {
    // Several rows differ from a valid call in one detail: "reject-once" and "nak" lack their
    // number, "late" has one it does not take, COM1 is given twice, and "--device" and "--update"
    // stand without a port. The image row shows that the folder of the file is checked at the
    // start, not when the first image is stored.
    const std::vector<QStringList> cases = {{},
                                            {"--com", "0"},
                                            {"--device", "1"},
                                            {"--com", "1", "--fault", "sometimes"},
                                            {"--com", "1", "--fault", "reject-once"},
                                            {"--com", "1", "--fault", "late=2"},
                                            {"--com", "1", "--com", "1"},
                                            {"--update", "9600"},
                                            {"--com", "1", "--update", "56000"},
                                            {"--com", "1", "--update-ring"},
                                            {"--com", "1", "--update", "9600", "--dvi"},
                                            {"--com", "1", "--fault", "nak"},
                                            {"--com", "1", "--image", "/no/such/folder/x.bin"},
                                            {"--frobnicate"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess sim;
        sim.start(ZEKO_SIM_PATH, args);
        ASSERT_TRUE(sim.waitForFinished(patienceMs));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_FALSE(sim.readAllStandardError().isEmpty());
        // "ready" on standard output would tell a waiting script that the ports are up, so it must
        // not appear when the arguments are refused.
        EXPECT_FALSE(sim.readAllStandardOutput().contains("ready"));
    }
}

} // namespace
