// The bootstrap download against four board models: how each way a board or the file goes
// wrong ends, what the status fields show, and what goes on the wire.
#include "BootRig.h"
#include "CommandMode.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace kestavon;
using kestavon::test::BootRig;
using kestavon::test::RecordingPanel;

namespace {

// One row of the table. arrange runs on a finished rig whose boards already wait in bootstrap, so
// it only has to change what differs from a good download. Entry 0 of states and loaded belongs to
// COM1.
struct Case {
    const char* name;
    std::function<void(BootRig&)> arrange;
    // Compared as a whole list, so the order counts and an unexpected extra message fails the case
    // too.
    QStringList messages;
    std::array<const char*, 4> states;
    std::array<bool, 4> loaded; // the board stored the file's image
};

// The blanks on both sides belong to the text: BootRig::states() cuts just the five characters
// "COM k", so "COM 1 OK " leaves " OK ".
const char* const OK = " OK ";
const char* const ERR = " ERR ";
// SILENT is a port that opened but whose board did not answer the zero byte. IDLE is a port that
// could not be opened or set up, so no board was ever asked.
const char* const SILENT = " --- ";
const char* const IDLE = " - ";

// k is the COM number from 1, while boards counts from 0. A fault name the model does not know
// fails the test here, but ASSERT_TRUE returns only from this helper, so the test itself runs on.
void fault(BootRig& rig, int k, const char* name) {
    ASSERT_TRUE(rig.boards[static_cast<size_t>(k - 1)].setFault(name)) << name;
}

const Case cases[] = {
    {"every board loaded", [](BootRig&) {}, {}, {OK, OK, OK, OK}, {true, true, true, true}},
    {"no port at all",
     [](BootRig& r) {
         for (int k = 1; k <= 4; ++k) {
             r.slot(k)->setDevicePresent(false);
         }
     },
     {"No First Byte"},
     {IDLE, IDLE, IDLE, IDLE},
     {false, false, false, false}},
    {"boards on COM2 and COM4 only",
     [](BootRig& r) {
         // The boards on COM1 and COM3 run their firmware: a zero byte means nothing to them.
         r.boards[0].enterMode(std::make_unique<sim::CommandMode>());
         r.boards[2].enterMode(std::make_unique<sim::CommandMode>());
     },
     {},
     {SILENT, OK, SILENT, OK},
     {false, true, false, true}},
    {"a port refuses the rate",
     [](BootRig& r) { r.slot(3)->setRefusedBaudRate(56000); },
     {"Die Schnittstelle COM3 nimmt die Einstellung \"56000,n,8,1\" nicht an."},
     {OK, OK, IDLE, OK},
     {true, true, false, true}},
    {"a wrong identification",
     [](BootRig& r) { fault(r, 3, "boot-wrong-id"); },
     {"Wrong first byte on COM 3"},
     {OK, OK, ERR, OK},
     {true, true, false, true}},
    {"every board fails the identification",
     [](BootRig& r) {
         for (int k = 1; k <= 4; ++k) {
             fault(r, k, "boot-wrong-id");
         }
     },
     {"Wrong first byte on COM 1", "Wrong first byte on COM 2", "Wrong first byte on COM 3",
      "Wrong first byte on COM 4", "Abbruch"},
     {ERR, ERR, ERR, ERR},
     {false, false, false, false}},
    {"a wrong echo",
     [](BootRig& r) { fault(r, 2, "boot-wrong-echo=17"); },
     {"Send Bootstrap Loader: Wrong Echo"},
     {OK, ERR, OK, OK},
     {true, false, true, true}},
    {"a missing echo",
     [](BootRig& r) { fault(r, 4, "boot-no-echo=899"); },
     {"Send Bootstrap Loader: No Echo"},
     {OK, OK, OK, ERR},
     {true, true, true, false}},
    {"a missing start byte",
     [](BootRig& r) { fault(r, 1, "boot-no-start"); },
     // With the built-in loader a real board would fail there: the message says so.
     {"No Bootstrap Start Byte", builtInLoaderNote},
     {ERR, OK, OK, OK},
     {false, true, true, true}},
    {"a wrong start byte",
     [](BootRig& r) { fault(r, 4, "boot-wrong-start"); },
     {"Wrong Bootstrap Start Byte on COM 4", builtInLoaderNote},
     {OK, OK, OK, ERR},
     {true, true, true, false}},
    {"a refused line",
     [](BootRig& r) { fault(r, 2, "boot-refuse=2"); },
     {"Send Main: NACK on COM 2"},
     {OK, ERR, OK, OK},
     {true, false, true, true}},
    {"a line not answered",
     [](BootRig& r) { fault(r, 1, "boot-no-answer=3"); },
     {"Send Main: No Ack"},
     {ERR, OK, OK, OK},
     {false, true, true, true}},
    {"the last line refused by every board: the end without an abort",
     [](BootRig& r) {
         for (int k = 1; k <= 4; ++k) {
             fault(r, k, "boot-refuse=4");
         }
     },
     {"Send Main: NACK on COM 1", "Send Main: NACK on COM 2", "Send Main: NACK on COM 3",
      "Send Main: NACK on COM 4"},
     {ERR, ERR, ERR, ERR},
     {false, false, false, false}},
    {"a line refused by every board before the last: the next line finds none",
     [](BootRig& r) {
         for (int k = 1; k <= 4; ++k) {
             fault(r, k, "boot-refuse=1");
         }
     },
     {"Send Main: NACK on COM 1", "Send Main: NACK on COM 2", "Send Main: NACK on COM 3",
      "Send Main: NACK on COM 4", "Abbruch"},
     {ERR, ERR, ERR, ERR},
     {false, false, false, false}},
    {"LF line ends and no line end after the last line are complete",
     [](BootRig& r) { r.writeMainFile(test::intelHex(r.image).replace("\r\n", "\n").chopped(1)); },
     {},
     {OK, OK, OK, OK},
     {true, true, true, true}},
    {"a start-address record is answered FC and taken",
     [](BootRig& r) {
         r.writeMainFile(
             test::intelHex(r.image).replace(":00000001FF", ":0400000500000000F7\r\n:00000001FF"));
     },
     {},
     {OK, OK, OK, OK},
     {true, true, true, true}},
    {"blanks after a data record are not sent",
     [](BootRig& r) { r.writeMainFile(test::intelHex(r.image).replace("\r\n:", " \t  \r\n:")); },
     {},
     {OK, OK, OK, OK},
     {true, true, true, true}},
    {"a file in lower case, its end record too, with a DOS end-of-file mark after it",
     [](BootRig& r) { r.writeMainFile(test::intelHex(r.image).toLower() + "\x1a"); },
     {},
     {OK, OK, OK, OK},
     {true, true, true, true}},
    {"blank lines carry no record and are passed over",
     [](BootRig& r) {
         r.writeMainFile(test::intelHex(r.image).replace("\r\n:00", "\r\n\r\n   \r\n:00"));
     },
     {},
     {OK, OK, OK, OK},
     {true, true, true, true}},
};

// Holds no state of its own. Each case builds its rig inside the test body, so boards, ports and
// the temporary directory are fresh every time.
class BootstrapCases : public ::testing::TestWithParam<Case> {};

TEST_P(BootstrapCases, EndsWithTheMessagesStatesAndImagesOfTheCase) {
    const Case& c = GetParam();
    BootRig rig;
    c.arrange(rig);
    rig.download();

    EXPECT_EQ(rig.panel.messages, c.messages);
    EXPECT_EQ(rig.outcome.messages, c.messages);
    // For a production bench: every board that took part loaded, and one at least.
    const bool allLoaded = c.messages.isEmpty() &&
                           std::none_of(c.states.begin(), c.states.end(),
                                        [](const char* s) { return QString(s) == ERR; }) &&
                           std::any_of(c.states.begin(), c.states.end(),
                                       [](const char* s) { return QString(s) == OK; });
    EXPECT_EQ(rig.outcome.ok(), allLoaded);
    ASSERT_EQ(rig.outcome.boards.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
        const auto i = static_cast<size_t>(k - 1);
        EXPECT_EQ(rig.states()[i], QString::fromLatin1(c.states[i])) << "COM" << k;
        EXPECT_EQ(rig.outcome.boards[i].com, k);
        EXPECT_EQ(rig.outcome.boards[i].shown, rig.panel.bootText[i]) << "COM" << k;
        EXPECT_EQ(rig.storedImage(k) == rig.image, c.loaded[i]) << "COM" << k;
        // Every end but the one through the failure handler closes all four ports.
        EXPECT_FALSE(rig.slot(k)->isOpen()) << "COM" << k;
        EXPECT_EQ(rig.group->BootActive[static_cast<size_t>(k)], 0);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// Two rows whose names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, BootstrapCases, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // "a wrong echo" becomes "a_wrong_echo". The cast is needed because std::isalnum is
        // undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(Bootstrap, FieldsFollowEachPhaseInTheirTextsAndColours) {
    BootRig rig;
    rig.slot(4)->setDevicePresent(false);
    rig.boards[1].enterMode(std::make_unique<sim::CommandMode>()); // COM2 stays silent
    ASSERT_TRUE(rig.boards[2].setFault("boot-wrong-id"));          // COM3 fails at once
    rig.download();

    const QStringList expected = {// opened
                                  "0:COM 1 -- ", "1:COM 2 -- ", "2:COM 3 -- ", "3:COM 4 - ",
                                  // first byte answered
                                  "0:COM 1 RUN ", "1:COM 2 --- ", "2:COM 3 RUN ", "3:COM 4 - ",
                                  // identification checked
                                  "0:COM 1 RUN ", "1:COM 2 --- ", "2:COM 3 ERR ", "3:COM 4 - ",
                                  // loaders on the boards
                                  "0:COM 1 RUN ", "1:COM 2 --- ", "2:COM 3 ERR ", "3:COM 4 - ",
                                  // main file taken
                                  "0:COM 1 OK ", "1:COM 2 --- ", "2:COM 3 ERR ", "3:COM 4 - "};
    EXPECT_EQ(rig.panel.bootPaints, expected);
    const Rgb green{0, 255, 0}, amber{255, 192, 0}, red{255, 0, 0}, grey{192, 192, 192};
    EXPECT_EQ(rig.panel.bootColour, (std::array<Rgb, 4>{green, amber, red, grey}));
    EXPECT_EQ(rig.panel.messages, QStringList{"Wrong first byte on COM 3"});
    EXPECT_EQ(rig.outcome.messages, rig.panel.messages);
    const std::vector<std::optional<int16_t>> states = {bootDone, bootSilent, bootFailed, bootIdle};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.outcome.boards[i].state, states[i]) << "COM" << i + 1;
    }
}

// A board's answer that comes while the next line is still on its way to it, or after the
// last line, cannot answer that line: the board drops out, since one of its answers may have
// been charged to the wrong line; the others are loaded.
TEST(Bootstrap, ABoardThatAnswersALineTwiceDropsOutAndTheOthersGoOn) {
    const QString message = QStringLiteral(
        "Die Platine an COM 2 hat zu früh oder doppelt geantwortet; eine Antwort lässt sich "
        "keiner Zeile sicher zuordnen. Sie wird nicht weiter geladen.");
    for (const bool lastLineOnly : {false, true}) {
        SCOPED_TRACE(lastLineOnly ? "the end record's answer twice" : "every answer twice");
        BootRig rig;
        if (lastLineOnly) {
            rig.slot(2)->onWrite = [&rig](const std::vector<uint8_t>& written) {
                const std::vector<uint8_t> endRecord = {0x00, 0x00, 0x00, 0x01, 0xFF};
                if (written.size() >= endRecord.size() &&
                    std::equal(endRecord.begin(), endRecord.end(), written.end() - 5)) {
                    rig.slot(2)->answerAfterLine({0xFF}, 0.001);
                }
            };
        } else {
            ASSERT_TRUE(rig.boards[1].setFault("answer-twice"));
        }
        rig.download();
        EXPECT_EQ(rig.panel.messages, QStringList{message});
        EXPECT_EQ(rig.states(), (std::array<QString, 4>{" OK ", " ERR ", " OK ", " OK "}));
        EXPECT_EQ(rig.storedImage(1), rig.image);
    }
}

TEST(Bootstrap, AbortShowsEveryRunningBoardFailedAndKeepsTheDisplay) {
    BootRig rig;
    rig.slot(2)->setDevicePresent(false);
    rig.slot(3)->setDevicePresent(false);
    rig.slot(4)->setDevicePresent(false);
    ASSERT_TRUE(rig.boards[0].setFault("boot-no-echo=5"));
    rig.download();

    EXPECT_EQ(rig.panel.messages, (QStringList{"Send Bootstrap Loader: No Echo", "Abbruch"}));
    EXPECT_EQ(rig.panel.bootText[0], "COM 1 ERR ");
    EXPECT_EQ(rig.panel.bootColour[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(rig.panel.term, "Send BootStrap");
    EXPECT_EQ(rig.panel.progressValue, 4); // the last byte echoed
}

TEST(Bootstrap, PrimaryLoaderSecondaryLoaderAndLinesOnTheWire) {
    BootRig rig;
    rig.writeMainFile(":0400000012345678E8\r\n:00000001FF\r\n");
    const SecondaryLoader loader = boot_LoadSecondary();
    rig.download(loader);
    ASSERT_TRUE(rig.panel.messages.isEmpty()) << rig.panel.messages.join('\n').toStdString();

    std::vector<uint8_t> expected = {0x00};
    const std::vector<uint8_t> primary = {0x76, 0x89, 0x04, 0x00, 0xE6, 0xF0, 0x10, 0xE1, 0x9A,
                                          0xB7, 0xFE, 0x70, 0xA4, 0x00, 0xB2, 0xFE, 0x7E, 0xB7,
                                          0xB4, 0x00, 0xB0, 0xFE, 0x86, 0xF0, 0x93, 0xE4, 0x3D,
                                          0xF6, 0xEA, 0x00, 0x10, 0xE1}; // 93 E4: up to 0xE493
    expected.insert(expected.end(), primary.begin(), primary.end());
    expected.insert(expected.end(), loader.BootSecondary.begin(), loader.BootSecondary.end());
    const std::vector<uint8_t> lines = {0x04, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56,
                                        0x78, 0xE8, 0x00, 0x00, 0x00, 0x01, 0xFF};
    expected.insert(expected.end(), lines.begin(), lines.end());
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(rig.slot(k)->written(), expected) << "COM" << k;
        EXPECT_EQ(rig.slot(k)->opens().front().toString(), "56000,n,8,1");
    }
    EXPECT_EQ(rig.storedImage(2), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));

    // The display: the loader's progress 0 to 899, then each line in txtTerm.
    EXPECT_EQ(rig.panel.termHistory,
              (QStringList{"Send BootStrap", "# 1> :0400000012345678E8", "# 2> :00000001FF"}));
    std::vector<float> loaderProgress(rig.panel.progressHistory.begin(),
                                      rig.panel.progressHistory.begin() + 900);
    EXPECT_EQ(loaderProgress.front(), 0);
    EXPECT_EQ(loaderProgress.back(), 899);
    EXPECT_EQ(rig.panel.progressMax, 34); // the main file's length
    EXPECT_EQ(rig.panel.progressValue, 0);
}

TEST(Bootstrap, BrokenMainFileIsRefusedBeforeAnyPortOpens) {
    BootRig rig;
    rig.writeMainFile(":0400000012345678E8\r\n:0400000012345678E9\r\n:00000001FF\r\n");
    rig.download();

    ASSERT_EQ(rig.panel.messages.size(), 1);
    EXPECT_TRUE(rig.panel.messages[0].contains(rig.mainFile))
        << rig.panel.messages[0].toStdString();
    EXPECT_TRUE(rig.panel.messages[0].contains("2")) << rig.panel.messages[0].toStdString();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(rig.slot(k)->opens().empty());
    }
    EXPECT_TRUE(rig.panel.bootPaints.isEmpty());
}

// A panel that puts another file in the main file's place once the loaders go out: a record
// too long to send, which the check before the ports open would have refused.
class ReplacingPanel : public RecordingPanel {
public:
    QString file;
    void setTerm(const QString& text) override {
        RecordingPanel::setTerm(text);
        if (text == "Send BootStrap" && !file.isEmpty()) {
            QFile::remove(file);
            test::writeFile(file, ":" + QByteArray(300, 'A') + "\r\n:00000001FF\r\n");
        }
    }
};

// The download has to send what it read during the check. If it read the file again, the overlong
// record would reach the sending code. The panel is declared before the rig, which keeps a
// reference to it.
TEST(Bootstrap, MainFileReplacedAfterTheCheckGoesAsChecked) {
    ReplacingPanel panel;
    BootRig rig(&panel);
    panel.file = rig.mainFile;
    rig.download();

    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join('\n').toStdString();
    EXPECT_EQ(rig.states(), (std::array<QString, 4>{" OK ", " OK ", " OK ", " OK "}));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(rig.storedImage(k), rig.image) << "COM" << k;
    }
}

TEST(Bootstrap, TimeOutFieldWithoutANumberEndsAtOnceAndLeavesThePortsOpen) {
    BootRig rig;
    rig.panel.fields[Field::SerialComm_Timeout] = "drei";
    rig.download();

    ASSERT_EQ(rig.panel.messages.size(), 1);
    EXPECT_TRUE(rig.panel.messages[0].contains("Timout")) << rig.panel.messages[0].toStdString();
    EXPECT_EQ(rig.states(), (std::array<QString, 4>{" -- ", " -- ", " -- ", " -- "}));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(rig.slot(k)->isOpen()) << "COM" << k;
    }
    // The next download, once the message has been read and the boards reset, opens every
    // port afresh.
    rig.clock.advance(1.0);
    rig.panel.fields[Field::SerialComm_Timeout] = "2";
    for (sim::BoardModel& board : rig.boards) {
        startBootstrap(board);
    }
    rig.panel.messages.clear();
    rig.download();
    EXPECT_TRUE(rig.panel.messages.isEmpty()) << rig.panel.messages.join('\n').toStdString();
    EXPECT_EQ(rig.states(), (std::array<QString, 4>{" OK ", " OK ", " OK ", " OK "}));
}

TEST(Bootstrap, LoaderFromAFileSetsTheLastLoadAddress) {
    BootRig rig;
    const QString path = rig.dir.filePath("loader.bin");
    { test::writeFile(path, QByteArray("\xA5\x5A\xA5\xA5\x01\x02\x03\x04\x05\x06", 10)); }
    const SecondaryLoader loader = boot_LoadSecondary(path);
    ASSERT_EQ(loader.BootSecondaryLast, 9);
    const auto primary = bootPrimary(loader);
    EXPECT_EQ(primary[24], 0x19);
    EXPECT_EQ(primary[25], 0xE1);

    rig.download(loader);
    EXPECT_TRUE(rig.panel.messages.isEmpty()) << rig.panel.messages.join('\n').toStdString();
    EXPECT_EQ(rig.storedImage(1), rig.image);
    EXPECT_EQ(rig.panel.progressHistory[9], 9);
}

TEST(Bootstrap, LoaderFilesThatCannotBeSentAreRefusedByName) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.bin");
    const QString tooLong = dir.filePath("long.bin");
    const QString fits = dir.filePath("fits.bin");
    test::writeFile(empty, QByteArray());
    {
        test::writeFile(tooLong, QByteArray(maxSecondaryLength + 1, '\x11'));
        test::writeFile(fits, QByteArray(maxSecondaryLength, '\x11'));
    }
    for (const QString& path : {empty, tooLong, dir.path(), dir.filePath("missing.bin")}) {
        try {
            boot_LoadSecondary(path);
            ADD_FAILURE() << "taken: " << path.toStdString();
        } catch (const KestavonError& e) {
            EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)) ||
                        e.description().contains(path))
                << e.description().toStdString();
        }
    }
    const SecondaryLoader loader = boot_LoadSecondary(fits);
    EXPECT_EQ(bootPrimary(loader)[24], 0xFF); // the last address 0xE7FF
    EXPECT_EQ(bootPrimary(loader)[25], 0xE7);
}

TEST(Bootstrap, BuiltInLoaderHoldsTheKnownBytes) {
    const SecondaryLoader loader = boot_LoadSecondary();
    ASSERT_EQ(loader.BootSecondary.size(), 900u);
    EXPECT_EQ(loader.BootSecondaryLast, 899);
    // Compares the bytes from offset i on. There is no bounds check, so i plus the number of bytes
    // must stay within 900. The check at 0x380 uses this up exactly: 896 + 4 = 900.
    const auto at = [&](int i, std::vector<uint8_t> bytes) {
        EXPECT_EQ(std::vector<uint8_t>(loader.BootSecondary.begin() + i,
                                       loader.BootSecondary.begin() + i +
                                           static_cast<std::ptrdiff_t>(bytes.size())),
                  bytes)
            << "at " << i;
    };
    at(0x000, {0xA5, 0x5A, 0xA5, 0xA5});
    at(0x068, {0xE6, 0x58, 0xCC, 0x00});
    at(0x2B2, {0xE6, 0xF6, 0xAA, 0x00});
    at(0x372, {0xE6, 0xF6, 0xF0, 0x00});
    at(0x380, {0xFC, 0xFD, 0xCB, 0x00});
    at(0x013, {0x13}); // filler: the index's low byte
    // 900 bytes from 0xE110 end at 0xE110 + 0x383 = 0xE493, stored as 93 E4.
    EXPECT_EQ(bootPrimary(loader)[24], 0x93);
    EXPECT_EQ(bootPrimary(loader)[25], 0xE4);
}

} // namespace
