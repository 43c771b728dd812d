// The firmware update against a scripted board: the board takes whatever the program wrote
// since its last answer as one line as soon as the program waits, and answers through the
// test's `answer`. So every test sees the exact bytes on the wire and controls each reply.
#include "FirmwareUpdate.h"

#include "BoardRig.h"
#include "IntelHex.h"
#include "LinkFields.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace kestavon;
using kestavon::sim::LoopbackPort;
using kestavon::test::RecordingPanel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The copy into a vector lets a safety line be compared with, and joined to, the other byte
// strings in these tests.
Bytes safety(int32_t length) {
    const auto line = safetyLine(length);
    return Bytes(line.begin(), line.end());
}

// Bytes 4 to 7 hold the length, low byte first, here 0x7FFFFFFF. The last byte makes the sum of
// the whole line zero modulo 256: 0x84 + 0x37C = 0x400, so it is 0x00.
const Bytes opening = {0x04, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};
// The hex digits of the first line of exampleFile as bytes: three data bytes for address 0x0030,
// record type 0. The bytes before the checksum add up to 0xE2, and 0x100 - 0xE2 = 0x1E.
const Bytes line1 = {0x03, 0x00, 0x30, 0x00, 0x02, 0x33, 0x7A, 0x1E};
// Length 31 is 8 bytes of line1, 5 of the end record and 9 for each of the two safety lines. The
// checksum follows from 0x84 + 0x1F = 0xA3, and 0x100 - 0xA3 = 0x5D.
const Bytes closing31 = {0x04, 0x00, 0x00, 0x80, 0x1F, 0x00, 0x00, 0x00, 0x5D};
const Bytes endRecordBytes = {0x00, 0x00, 0x00, 0x01, 0xFF};
const QByteArray exampleFile = ":0300300002337A1E\r\n:00000001FF\r\n";

// An addressed board answers a whole line with one byte: 0xFF accepts it and 0xFE asks for it
// again.
Bytes addressedOk(const Bytes&) {
    return {0xFF};
}
// In the ring, chosen with device number 0, the acknowledgement is the line itself coming back. A
// rejection is an echo whose fourth byte, the record type, is 0xFF.
Bytes ringEcho(const Bytes& line) {
    return line;
}
Bytes silent(const Bytes&) {
    return {};
}

class FirmwareUpdate : public ::testing::Test, public test::LinkRig {
protected:
    FirmwareUpdate() {
        // The hook receives everything written so far, so only the last byte is new. This relies
        // on the hook running once for each byte; a block written in one go would lose all but its
        // end.
        port->onWrite = [this](const Bytes& written) { pending.push_back(written.back()); };
        port->onWait = [this] { boardAnswers(); };
        panel.fields[Field::Firmware_Update_FileName] = dir.filePath("fw.h86");
    }

    void writeFile(const QByteArray& content) { test::writeFile(dir.filePath("fw.h86"), content); }

    // The board takes what came since its last answer as one line.
    void boardAnswers() {
        // The program may wait several times for one answer. Without this return each further wait
        // would record an empty line and call answer again, which would upset the line counters
        // many tests keep in it.
        if (pending.empty()) {
            return;
        }
        lines.push_back(pending);
        // The answer receives a reference to pending, so pending may be cleared only after the
        // call. A reply that is empty leaves the program waiting until its deadline.
        const Bytes reply = answer(pending);
        pending.clear();
        port->answerAfterLine({reply.begin(), reply.end()});
    }

    void run() { aFirmware_Update(link); }

    QTemporaryDir dir;
    Bytes pending;
    // Safety lines are recorded too, so index 0 is the opening line and index 1 the first record
    // of the file. Nothing here empties the list between two runs within one test.
    std::vector<Bytes> lines;
    // Called once per line. Tests replace it with functions that count their calls, where call 1
    // is the opening line and call 2 the first record.
    std::function<Bytes(const Bytes&)> answer = addressedOk;
};

TEST_F(FirmwareUpdate, WorkedExampleAddressedGoesOutByteForByte) {
    writeFile(exampleFile);
    run();
    EXPECT_EQ(lines, (std::vector<Bytes>{opening, line1, closing31, endRecordBytes}));
    EXPECT_EQ(port->written(), cat({opening, line1, closing31, endRecordBytes}));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(panel.term, "# 2> :00000001FF");
    EXPECT_EQ(panel.termHistory, (QStringList{"# 1> :0300300002337A1E", "# 2> :00000001FF"}));
    EXPECT_EQ(panel.progressMax, 32);
    // The bar counts characters of the file, line ends included: 17 + 2 = 19 after the first line,
    // 11 + 2 more make 32, and the final 0 empties it.
    EXPECT_EQ(panel.progressHistory, (std::vector<float>{19, 32, 0}));
    // Opened with the command-link settings first, then switched to the update settings.
    EXPECT_EQ(port->portLog(), (QStringList{"open 9600,e,8,1", "switch 9600,e,8,1", "close"}));
}

TEST_F(FirmwareUpdate, WorkedExampleInTheRing) {
    panel.fields[Field::SerialComm_ZEKONo] = "0";
    answer = ringEcho;
    writeFile(exampleFile);
    run();
    EXPECT_EQ(port->written(), cat({opening, line1, closing31, endRecordBytes}));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_TRUE(port->inputWaiting() == 0) << "every echoed byte is read";
}

TEST_F(FirmwareUpdate, SafetyLineCarriesTheLengthLittleEndianWithItsChecksum) {
    EXPECT_EQ(safety(update::openingLength), opening);
    EXPECT_EQ(safety(31), closing31);
    // Four different bytes make a wrong byte order visible. The checksum follows from 0x84 + 0x04
    // + 0x03 + 0x02 + 0x01 = 0x8E, and 0x100 - 0x8E = 0x72.
    EXPECT_EQ(safety(0x01020304), (Bytes{0x04, 0x00, 0x00, 0x80, 0x04, 0x03, 0x02, 0x01, 0x72}));
}

TEST_F(FirmwareUpdate, RejectedLineGoesOutAgainAndIsCountedOnce) {
    struct Case {
        const char* name;
        const char* zekoNo;
        std::function<Bytes(const Bytes&)> answer;
    };
    const Case cases[] = {
        {"addressed FE", "1",
         [n = 0](const Bytes&) mutable { return ++n == 2 ? Bytes{0xFE} : Bytes{0xFF}; }},
        {"ring, echo with FF as record type", "0",
         [n = 0](const Bytes& line) mutable {
             Bytes echo = line;
             if (++n == 2) {
                 // Only the record type is changed; the rest of the echo is intact, so this one
                 // byte must be enough to have the line sent again.
                 echo[3] = 0xFF;
             }
             return echo;
         }},
    };
    for (const Case& c : cases) {
        port->written().clear();
        lines.clear();
        panel.messages.clear();
        panel.fields[Field::SerialComm_ZEKONo] = c.zekoNo;
        // Copying the function copies its counter as well, still at 0, so the numbering of lines
        // starts afresh for the case.
        answer = c.answer;
        writeFile(exampleFile);
        run();
        // line1 is on the wire twice, but the closing line still says 31 and not 39: a repeated
        // sending adds nothing to the total.
        EXPECT_EQ(port->written(), cat({opening, line1, line1, closing31, endRecordBytes}))
            << c.name;
        EXPECT_TRUE(panel.messages.isEmpty()) << c.name;
    }
}

// An answer is charged only to the record it can belong to: one that is already there when
// the next record starts to leave came twice or from elsewhere. The same byte again is a
// doubled answer and is dropped; anything else ends the update, since an answer may have been
// taken for the wrong record and the board may not hold what the file says.
TEST_F(FirmwareUpdate, LeftOverAnswersAreNeverChargedToTheNextRecord) {
    const Bytes two = cat({opening, line1});
    struct Case {
        const char* name;
        const char* zekoNo;
        std::function<Bytes(const Bytes&)> answer;
        Bytes written;
        bool fails;
    };
    const Case cases[] = {
        {"FE FF for line 1: the FF would accept its second sending before the board has it", "1",
         [n = 0](const Bytes&) mutable {
             return ++n == 2 ? Bytes{0xFE, 0xFF} : Bytes{0xFF};
         },
         cat({two, line1}), true},
        {"a stray FF before the board's FE: the FE comes while the next record leaves", "1",
         [n = 0](const Bytes&) mutable {
             return ++n == 2 ? Bytes{0xFF, 0xFE} : Bytes{0xFF};
         },
         cat({two, closing31}), true},
        {"every answer twice: the second is dropped", "1",
         [](const Bytes&) {
             // The second 0xFF equals the answer just taken, so it counts as a doubled one, and
             // the update runs through as if it had come once.
             return Bytes{0xFF, 0xFF};
         },
         cat({two, closing31, endRecordBytes}), false},
        {"FE twice, then FF: the line goes out once more", "1",
         [n = 0](const Bytes&) mutable {
             // The second 0xFE is dropped as a double. Were it charged to the repeated line, line1
             // would go out a third time.
             return ++n == 2 ? Bytes{0xFE, 0xFE} : Bytes{0xFF};
         },
         cat({two, line1, closing31, endRecordBytes}), false},
        {"another answer after the end record's", "1",
         [n = 0](const Bytes&) mutable {
             return ++n == 4 ? Bytes{0xFF, 0xFE} : Bytes{0xFF};
         },
         cat({two, closing31, endRecordBytes}), true},
        {"ring: the echo of another record", "0",
         [n = 0](const Bytes& line) mutable { return ++n == 2 ? opening : line; }, two, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port->written().clear();
        panel.messages.clear();
        panel.fields[Field::SerialComm_ZEKONo] = c.zekoNo;
        answer = c.answer;
        writeFile(exampleFile);
        run();
        EXPECT_EQ(port->written(), c.written);
        if (c.fails) {
            ASSERT_EQ(panel.messages.size(), 1);
            // The message names a line and the file, unlike the plain time-out, so the user can
            // see how far the update came.
            EXPECT_TRUE(panel.messages[0].startsWith("Kommunikationsfehler bei Zeile"))
                << panel.messages[0].toStdString();
            EXPECT_TRUE(panel.messages[0].contains("fw.h86"));
        } else {
            EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
        }
        EXPECT_FALSE(port->isOpen());
    }
}

TEST_F(FirmwareUpdate, DeviceNumberIsReadAnewForEveryAcknowledgement) {
    // Ring for the opening line and line 1; then the field says 2 and the board answers
    // with one byte. Read once at the start, the program would wait for echoes and time out.
    panel.fields[Field::SerialComm_ZEKONo] = "0";
    answer = [this, n = 0](const Bytes& line) mutable {
        if (++n <= 2) {
            if (n == 2) {
                panel.fields[Field::SerialComm_ZEKONo] = "2";
            }
            return line;
        }
        return Bytes{0xFF};
    };
    writeFile(exampleFile);
    run();
    EXPECT_EQ(port->written(), cat({opening, line1, closing31, endRecordBytes}));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST_F(FirmwareUpdate, EveryLineHasItsOwnTimeout) {
    // Time-out 3 s; the board takes 2 s over every line, 8 s in all.
    answer = [this](const Bytes&) {
        // The delay happens on the rig's clock, so the test itself does not wait. Each line stays
        // below its own limit, while the sum is far beyond one limit for the whole update.
        clock.advance(2.0);
        return Bytes{0xFF};
    };
    writeFile(":0300300002337A1E\r\n:0300300002337A1E\r\n:00000001FF\r\n");
    run();
    // The length is 16 for two records of 8 bytes, and 23 for what comes with any first end
    // record: its own 5 bytes and the two safety lines of 9.
    EXPECT_EQ(port->written(), cat({opening, line1, line1, safety(16 + 23), endRecordBytes}));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST_F(FirmwareUpdate, EveryEndRecordGetsAClosingSafetyLineWithTheTotalSoFar) {
    // The opening line is not repeated for the second end record, and the total runs on instead of
    // starting again: 31 + 23 = 54.
    writeFile(":0300300002337A1E\r\n:00000001FF\r\n:00000001FF\r\n");
    run();
    // Second end record: everything before it (8 + 5 + 18) plus its own 5 and another 18.
    EXPECT_EQ(port->written(),
              cat({opening, line1, closing31, endRecordBytes, safety(31 + 23), endRecordBytes}));
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_EQ(panel.term, "# 3> :00000001FF");
}

TEST_F(FirmwareUpdate, BlankItemsAreCountedAndShownButNotSent) {
    // A blank line sends nothing and waits for nothing: an addressed board never answers
    // one, and a file that ends in a blank line, or has one between its records, must still
    // reach the board whole. (A comma inside a record makes a file that is refused before
    // it is sent.)
    struct Case {
        const char* name;
        const char* zekoNo;
        QByteArray file;
        QStringList terms;
    };
    const QStringList threeLines = {"# 1> :0300300002337A1E", "# 2> ", "# 3> :00000001FF"};
    const Case cases[] = {
        {"blank line, ring", "0", ":0300300002337A1E\r\n\r\n:00000001FF\r\n", threeLines},
        {"blank line, addressed", "1", ":0300300002337A1E\r\n\r\n:00000001FF\r\n", threeLines},
        {"blank line at the end, addressed",
         "1",
         ":0300300002337A1E\r\n:00000001FF\r\n\r\n",
         {"# 1> :0300300002337A1E", "# 2> :00000001FF", "# 3> "}},
        {"line of form feeds, addressed",
         "1",
         ":0300300002337A1E\r\n\f\f\f\r\n:00000001FF\r\n",
         {"# 1> :0300300002337A1E", "# 2> \f\f\f", "# 3> :00000001FF"}},
    };
    for (const Case& c : cases) {
        port->written().clear();
        panel.messages.clear();
        panel.termHistory.clear();
        panel.fields[Field::SerialComm_ZEKONo] = c.zekoNo;
        // The reply has to match the device number, as the program waits for a whole echo in the
        // ring and for a single byte otherwise. The std::string makes this a comparison of text;
        // two const char pointers would compare addresses.
        answer = std::string(c.zekoNo) == "0" ? ringEcho : addressedOk;
        writeFile(c.file);
        run();
        // The length is 31, the same as without the blank line, so blank lines count in the
        // display but not in the total.
        EXPECT_EQ(port->written(), cat({opening, line1, safety(8 + 23), endRecordBytes})) << c.name;
        EXPECT_EQ(panel.termHistory, c.terms) << c.name;
        EXPECT_TRUE(panel.messages.isEmpty()) << c.name;
        EXPECT_FALSE(port->isOpen()) << c.name;
    }
}

TEST_F(FirmwareUpdate, WhatTheBoardLeavesUnansweredEndsTheUpdateWithTimeout) {
    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> answer;
        Bytes written;
        QString message;
    };
    // What matters is whether anything arrived. No byte before the deadline gives "Timeout"; a
    // byte in time that is neither 0xFF nor 0xFE, here 0x00, gives the other message. Neither has
    // the line sent again.
    const Case cases[] = {
        {"opening line unanswered", silent, opening, "Timeout"},
        {"line 1 unanswered",
         [n = 0](const Bytes&) mutable { return ++n == 1 ? Bytes{0xFF} : Bytes{}; },
         cat({opening, line1}), "Timeout"},
        {"opening line refused in time", [](const Bytes&) { return Bytes{0x00}; }, opening,
         "File not complete Transmitted"},
    };
    for (const Case& c : cases) {
        port->written().clear();
        panel.messages.clear();
        answer = c.answer;
        writeFile(exampleFile);
        run();
        EXPECT_EQ(port->written(), c.written) << c.name;
        EXPECT_EQ(panel.messages, QStringList{c.message}) << c.name;
        EXPECT_FALSE(port->isOpen()) << c.name;
        EXPECT_EQ(panel.progressValue, 0) << c.name;
    }
}

TEST_F(FirmwareUpdate, AFileReadToItsLastCharacterIsComplete) {
    // Whatever its line ends; only a file that was not read to its end is reported (see the
    // opening line refused in time).
    const std::pair<const char*, QByteArray> files[] = {
        {"CR LF", exampleFile},
        {"LF", ":0300300002337A1E\n:00000001FF\n"},
        {"no line end after the last line", ":0300300002337A1E\r\n:00000001FF"},
        {"lone CR", ":0300300002337A1E\r:00000001FF\r"},
    };
    for (const auto& [name, content] : files) {
        port->written().clear();
        panel.messages.clear();
        writeFile(content);
        run();
        EXPECT_EQ(port->written(), cat({opening, line1, closing31, endRecordBytes})) << name;
        EXPECT_TRUE(panel.messages.isEmpty())
            << name << ": " << panel.messages.join('\n').toStdString();
        // The last entry is the 0 that empties the bar, so the one before it is the final
        // position. It must equal the file size whatever the line ends: 32 characters with CR LF,
        // 30 in each other file.
        EXPECT_EQ(panel.progressHistory.at(panel.progressHistory.size() - 2), content.size())
            << name << ": the bar ends full";
    }
}

TEST_F(FirmwareUpdate, StartCommandPausesTheBoardOnlyWhenItAnswered) {
    // Each rate option: the code the start command carries and the settings of the update.
    struct Rate {
        int option;
        uint16_t code;
        const char* settings;
    };
    // The code is four times the option, and -1 behaves like 0. The start command itself always
    // travels at 9600; the rate applies from the switch on.
    const Rate rates[] = {{-1, 0, "9600,e,8,1"},
                          {0, 0, "9600,e,8,1"},
                          {1, 4, "19200,e,8,1"},
                          {2, 8, "38400,e,8,1"},
                          {3, 12, "115200,e,8,1"}};
    panel.setCheck(CheckBox::Firmware_UpdateperRemote, 1);
    panel.setCheck(CheckBox::SerialComm_ParityNone, 1); // the update uses even parity anyway
    panel.fields[Field::SerialComm_ZEKONo] = "7";
    // The port as it is when the first byte of the update goes out.
    QStringList logAtFirstUpdateByte;
    // This replaces the hook of the fixture, so it has to collect the bytes in pending as well, or
    // the board would never see a line.
    port->onWrite = [&](const Bytes& written) {
        pending.push_back(written.back());
        // The start command fills the first frameLength bytes, so the next byte is the first of
        // the opening line. The count only fits because written() is cleared before each run.
        if (written.size() == frameLength + 1) {
            logAtFirstUpdateByte = port->portLog();
        }
    };
    // Inside the loop this name hides the fixture's method boardAnswers(). The waiting hook set in
    // the constructor still calls the method.
    for (bool boardAnswers : {true, false}) {
        for (const Rate& rate : rates) {
            const std::string name =
                std::to_string(rate.option) + (boardAnswers ? " answered" : " silent");
            port->written().clear();
            port->clearPortLog();
            panel.messages.clear();
            panel.baudrate = rate.option;
            answer = [&](const Bytes& line) {
                // Length and first byte tell the start command from the lines of the update. A
                // silent board ignores just this command and accepts everything after it.
                if (line.size() == frameLength && line[0] == frame::start0) {
                    if (!boardAnswers) {
                        return Bytes{};
                    }
                    const Frame reply = buildReply(7, cmdFirmwareStart, rate.code);
                    return Bytes(reply.begin(), reply.end());
                }
                return Bytes{0xFF};
            };
            writeFile(exampleFile);
            run();

            const Frame request = buildRequest(7, cmdFirmwareStart, rate.code);
            EXPECT_EQ(Bytes(port->written().begin(), port->written().begin() + frameLength),
                      Bytes(request.begin(), request.end()))
                << name;
            // Never closed between the start command and the update: switched in place.
            const QStringList switched{"open 9600,n,8,1", QString("switch ") + rate.settings};
            EXPECT_EQ(logAtFirstUpdateByte, switched) << name;
            EXPECT_EQ(port->portLog(), switched + QStringList{"close"}) << name;
            EXPECT_TRUE(panel.messages.isEmpty()) << name;
            // Two seconds while the board restarts; without an answer the update follows the
            // reply deadline ("3") at once.
            const double untilSwitch = port->portLogTimes().at(1) - port->portLogTimes().at(0);
            const double pause = boardAnswers ? 2.0 : 3.0;
            EXPECT_GE(untilSwitch, pause) << name;
            // The upper bound shows that the two waits do not add up: a silent board costs its 3
            // seconds, not 3 + 2.
            EXPECT_LT(untilSwitch, pause + 0.1) << name;
        }
    }
}

// While the board restarts into its loader it may leave bytes on the line; what waits when
// the line is switched to the update is dropped, so a stray 0xFE there is no rejection of the
// first line.
TEST_F(FirmwareUpdate, WhatTheBoardSendsWhileItRestartsIsNoAnswer) {
    panel.setCheck(CheckBox::Firmware_UpdateperRemote, 1);
    panel.fields[Field::SerialComm_ZEKONo] = "7";
    // Option 3 switches the line to 115200, so a port that is still at 9600 has not been switched
    // yet. The hook below depends on that difference.
    panel.baudrate = 3;
    answer = [](const Bytes& line) {
        if (line.size() == frameLength && line[0] == frame::start0) {
            const Frame reply = buildReply(7, cmdFirmwareStart, 12);
            return Bytes(reply.begin(), reply.end());
        }
        return Bytes{0xFF};
    };
    bool noiseSent = false;
    port->onWait = [&] {
        // The board's reply to the start command has to be delivered first; only once the program
        // has taken it can the status below become correct.
        boardAnswers();
        // True only between the accepted reply to the start command and the switch of the rate,
        // which is the pause for the restart.
        const bool restarting =
            link.RxDStatus == status::correct && port->settings().baudRate == 9600;
        // The && evaluates exchange only during the restart, so the flag is not used up by an
        // earlier wait. After that it keeps the noise from being sent twice.
        if (restarting && !std::exchange(noiseSent, true)) {
            port->injectInput({0xFE, 0x00});
        }
    };
    writeFile(exampleFile);
    run();
    // If the pause were never noticed, no noise would be sent and the checks below would pass
    // without testing anything.
    ASSERT_TRUE(noiseSent);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    const Frame request = buildRequest(7, cmdFirmwareStart, 12);
    EXPECT_EQ(port->written(), cat({Bytes(request.begin(), request.end()), opening, line1,
                                    closing31, endRecordBytes}));
}

TEST_F(FirmwareUpdate, ALineTheBoardKeepsRejectingEndsTheUpdate) {
    answer = [](const Bytes& line) { return line == line1 ? Bytes{0xFE} : Bytes{0xFF}; };
    writeFile(exampleFile);
    run();
    Bytes expected = opening;
    // The limit counts all sendings, the first included, so line1 appears ten times, as the
    // message says, and not eleven.
    for (int i = 0; i < maxSendingsPerLine; ++i) {
        expected = cat({expected, line1});
    }
    EXPECT_EQ(port->written(), expected);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_TRUE(panel.messages[0].startsWith("Die Platine hat Zeile 1 der Datei \"" +
                                             dir.filePath("fw.h86") + "\" 10-mal abgelehnt."))
        << panel.messages[0].toStdString();
    EXPECT_FALSE(port->isOpen());
    // Windows does not remove a file that is still open, so the removal fails there if the update
    // kept its handle.
    EXPECT_TRUE(QFile::remove(dir.filePath("fw.h86"))) << "the file is released";
}

TEST_F(FirmwareUpdate, FailuresShowTheirCauseAndLeaveThePortAsTheyFoundIt) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString message; // the start of the message
        bool portOpen;   // afterwards
        size_t bytesWritten;
    };
    const QString file = dir.filePath("fw.h86");
    // The expected port state and byte count show when each value is looked at: the file before
    // the port is opened, the time-out after opening but before the first byte, the device number
    // only when the opening line, already sent, waits for its answer.
    const Case cases[] = {
        {"file missing", [this] { QFile::remove(dir.filePath("fw.h86")); },
         "Die Datei \"" + file + "\" gibt es nicht.", false, 0},
        {"port missing", [this] { port->setOpenError("Die Schnittstelle COM1 gibt es nicht."); },
         "Die Schnittstelle COM1 gibt es nicht.", false, 0},
        {"port not a number", [this] { panel.fields[Field::SerialComm_Port] = "eins"; }, "COM-Port",
         false, 0},
        {"time-out not a number", [this] { panel.fields[Field::SerialComm_Timeout] = "lang"; },
         "Timout (sec)", true, 0},
        {"device number not a number", [this] { panel.fields[Field::SerialComm_ZEKONo] = "x"; },
         "ZEKO", true, opening.size()},
        {"line of 255 characters",
         [this] { writeFile(":" + QByteArray(254, '1') + "\r\n:00000001FF\r\n"); },
         "Zeile 1: sie ist mit 255 Zeichen zu lang", false, 0},
        // None of these may hang or fill the memory: each ends at once, before any port.
        {"a folder", [this] { panel.fields[Field::Firmware_Update_FileName] = dir.path(); },
         "\"" + dir.path() + "\" ist ein Ordner", false, 0},
#ifdef Q_OS_UNIX
        {"a FIFO without a writer",
         [this] {
             const QString fifo = dir.filePath("fifo");
             // Opening a FIFO for reading blocks until a writer appears, so the kind of file must
             // be found out first. A failing ASSERT in here leaves only this lambda, not the test.
             ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             panel.fields[Field::Firmware_Update_FileName] = fifo;
         },
         "ist keine gewöhnliche Datei", false, 0},
#endif
        {"200 MB without a line end",
         [this] {
             writeFile(":");
             // The added bytes read as NUL and contain no line end, so a reader that collects a
             // whole line would take in all 200 MB. Reading must stop at the 4096 characters.
             ASSERT_TRUE(QFile::resize(dir.filePath("fw.h86"), qint64{200} << 20)); // sparse
         },
         "enthält in Zeile 1 einen Eintrag von mehr als 4096 Zeichen", false, 0},
    };
    for (const Case& c : cases) {
        port->written().clear();
        port->setOpenError({});
        panel.messages.clear();
        panel.fields = RecordingPanel().fields;
        // Resetting the fields also drops the file name the constructor had entered, so it is set
        // again before the case makes its own change.
        panel.fields[Field::Firmware_Update_FileName] = file;
        port->close();
        writeFile(exampleFile);
        // The change comes after the valid file is written and the port is closed, so a case can
        // remove or replace that file and starts without the state the last one left.
        c.setUp();
        run();
        ASSERT_EQ(panel.messages.size(), 1) << c.name;
        EXPECT_TRUE(panel.messages[0].contains(c.message))
            << c.name << ": " << panel.messages[0].toStdString();
        EXPECT_EQ(port->isOpen(), c.portOpen) << c.name;
        EXPECT_EQ(port->written().size(), c.bytesWritten) << c.name;
    }
}

TEST_F(FirmwareUpdate, LongestLineIs126Bytes) {
    // 121 data bytes: with length, address, type and checksum 126 bytes, 253 characters.
    const std::vector<uint8_t> image(121, 0xA5);
    const QByteArray hex = test::intelHex(image, image.size());
    // The position of the first line end is the length of the line: the colon and two digits for
    // each of the 126 bytes, 1 + 252 = 253.
    ASSERT_EQ(hex.indexOf("\r\n"), 253);
    writeFile(hex);
    run();
    EXPECT_EQ(lines.at(1).size(), 126u);
    // The 5 is the end record. All 121 data bytes fit in one record, so just one line stands
    // between the opening and the closing line.
    EXPECT_EQ(port->written().size(), opening.size() + 126 + closing31.size() + 5);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST_F(FirmwareUpdate, LowerCaseDigitsAndTrailingBlanksSendTheSameRecord) {
    writeFile(":0300300002337a1e  \t\r\n:00000001FF\r\n");
    run();
    EXPECT_EQ(lines.at(1), line1);
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
}

TEST_F(FirmwareUpdate, AMalformedFileIsRefusedBeforeAnyPortIsOpened) {
    // Each would once have left a board in its loader with half an image, or been reported
    // as a success.
    struct Case {
        const char* name;
        QByteArray content;
        QString fault;
    };
    QByteArray binary;
    for (int i = 0; i < 2000; ++i) {
        binary += static_cast<char>((i * 37) & 0xFF);
    }
    const Case cases[] = {
        {"binary file", binary, "Zeile 1: "},
        {"text file", "Dies ist keine Firmware.\r\n:00000001FF\r\n",
         "Zeile 1: sie beginnt nicht mit \":\""},
        {"wrong checksum in line 2", ":0300300002337A1E\r\n:0300300002337A1F\r\n:00000001FF\r\n",
         "Zeile 2: die Prüfsumme stimmt nicht"},
        {"a comma splits a record", ":0300300002,337A1E\r\n:00000001FF\r\n", "Zeile 1: "},
        {"empty file", "", "sie ist leer"},
        {"NUL bytes", QByteArray(100, '\0'), "Zeile 1: sie beginnt nicht mit \":\""},
        {"no end record", ":0300300002337A1E\r\n", "der Endsatz \":00000001FF\" fehlt"},
        {"characters of a bad pair", "xff3GG3aB\r\n:00000001FF\r\n", "Zeile 1: "},
    };
    const QString prefix =
        "Die Datei \"" + dir.filePath("fw.h86") + "\" ist keine gültige Intel-HEX-Datei: ";
    for (const Case& c : cases) {
        panel.messages.clear();
        writeFile(c.content);
        run();
        ASSERT_EQ(panel.messages.size(), 1) << c.name;
        EXPECT_TRUE(panel.messages[0].startsWith(prefix + c.fault))
            << c.name << ": " << panel.messages[0].toStdString();
        // The log is not cleared between the cases, so an opening in any of them would also fail
        // those that follow.
        EXPECT_TRUE(port->portLog().isEmpty()) << c.name;
        EXPECT_TRUE(port->written().empty()) << c.name;
    }
}

// The ring acknowledgement on its own: what waits in the input decides.
TEST_F(FirmwareUpdate, RingAcknowledgementLooksOnlyAtTheFourthByte) {
    struct Case {
        const char* name;
        uint8_t sent;
        Bytes waiting;
        bool accepted;
        bool deadlinePassed;
    };
    // Fewer bytes than were sent make the function wait until the deadline and still return true,
    // so a caller has to check the timer as well. With 4 sent and 6 waiting, the byte at index 3
    // is 0x04, and the 0xFF bytes behind it do not count.
    const Case cases[] = {
        {"full echo", 8, line1, true, false},
        {"record type FF", 8, {0x03, 0x00, 0x30, 0xFF, 0x02, 0x33, 0x7A, 0x1E}, false, false},
        {"more than sent: all read, byte 3 counts",
         4,
         {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF},
         true,
         false},
        {"three bytes or fewer: no rejection", 8, {0x03, 0xFF, 0xFF}, true, true},
        {"FF in the address bytes is no rejection",
         8,
         {0x03, 0xFF, 0xFF, 0x00, 0x02, 0x33, 0x7A, 0x1E},
         true,
         false},
        {"nothing sent, nothing waits", 0, {}, true, false},
        {"nothing sent, rejection waits", 0, {0x00, 0x00, 0x00, 0xFF}, false, false},
    };
    port->open();
    for (const Case& c : cases) {
        // The input is placed directly on the port. Nothing was written, so pending is empty and
        // the fixture's board adds no answer of its own.
        port->injectInput(c.waiting);
        // Started anew for each case, because the one with three bytes lets the deadline pass and
        // would otherwise hand an expired timer to the next.
        link.Serialcomm_Timer_Start(timeoutField(panel));
        EXPECT_EQ(aFirmware_RxRingACK(link, c.sent), c.accepted) << c.name;
        EXPECT_TRUE(port->inputWaiting() == 0) << c.name;
        EXPECT_EQ(link.Serialcomm_Timer_Timeout(), c.deadlinePassed) << c.name;
    }
}

TEST_F(FirmwareUpdate, SafetyLineInTheRingNeedsItsEchoInTime) {
    panel.fields[Field::SerialComm_ZEKONo] = "0";
    port->open();
    const std::pair<Bytes, bool> cases[] = {
        {opening, true},
        {{0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, false},
        {{0x04, 0x00, 0x00}, false}, // no rejection, but the deadline passed waiting
    };
    for (const auto& [echo, accepted] : cases) {
        // The init-capture gives the function its own copy of the echo; before C++20 a structured
        // binding cannot be captured by its name alone.
        answer = [echo = echo](const Bytes&) { return echo; };
        EXPECT_EQ(aFirmware_SendSafetyLine(link, update::openingLength), accepted);
    }
}

} // namespace
