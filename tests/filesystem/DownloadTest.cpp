// Filesystem > Download against the board model: which board records a file's records
// replace, the commands on the line, and how a rejection ends it.
#include "BoardFixture.h"
#include "FileName.h"
#include "FileSystem.h"
#include "TestFiles.h"

using namespace kestavon;
using namespace kestavon::test;

namespace {

using Download = BoardFixture;

// After the opening rewind: a replacement search that finds nothing, the creation, the
// words and the closing rewind, which the next record's opening rewind follows.
const std::string createdAlone = "find, create, write x31, rewind x2";

TEST_F(Download, WritesEveryRecordOfTheFileIntoAnEmptyBoard) {
    writeFile(fourRecordsFile());
    const Outcome outcome = aFileSystem_Download(link);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.records, 4);
    EXPECT_EQ(outcome.term, "//VIDEO MODUS DATEN ANALOG 1000");

    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), fourRecords());
    // The file's last line is empty: one more rewind pair with nothing between.
    EXPECT_EQ(lineLog(), "rewind, " + createdAlone + ", " + createdAlone + ", " + createdAlone +
                             ", find, create, write x31, rewind x3");
    EXPECT_EQ(panel.termHistory,
              (QStringList{"//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz",
                           "//Factory:GLOBALEINSTELLUNGEN", "//INPUTEINSTELLUNGEN 0300",
                           "//VIDEO MODUS DATEN ANALOG 1000"}));
    EXPECT_EQ(panel.progressMin, 0);
    EXPECT_EQ(panel.progressMax, static_cast<float>(fourRecordsFile().size()));
    // Every line counts with its CR LF: after the last one the bar stands at the file's length.
    ASSERT_GE(panel.progressHistory.size(), 2u);
    EXPECT_EQ(panel.progressHistory.end()[-2], static_cast<float>(fourRecordsFile().size()));
    EXPECT_EQ(panel.progressValue, 0);
    EXPECT_FALSE(port->isOpen());
}

#ifndef _WIN32
// A file from a Latin-1 system, by the bytes of its name.
TEST_F(Download, AFileWhoseNameIsNoUtf8IsRead) {
    RawNamesDir raw;
    const QByteArray source = raw.bytes("b\xe4r.ksf");
    writeRawFile(source, fourRecordsFile());
    panel.fields[Field::FileSystem_Filename] = fileNameFromBytes(source);
    EXPECT_TRUE(aFileSystem_Download(link).ok());
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), fourRecords());
}
#endif

// The file holds a mode record (F2 = 525, F3 = 7875, F4 = 3), a video mode record (F2 = 800)
// and global settings; the board one copy of each key word as the case gives.
struct ReplaceCase {
    const char* name;
    BoardRecord onBoard;
    bool replaced; // else it stays beside the new record
};

class Replacement : public BoardFixture, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacement, BoardCopyGoesOnlyWhenItMatches) {
    const ReplaceCase& c = GetParam();
    const BoardRecord fromFile = record({c.onBoard[0], 525, 7875, 3, 640, 480, 9});
    const BoardRecord other = record({0x03A8, 1});
    putOnBoard({c.onBoard, other});
    writeFile(recordLines(fromFile));

    aFileSystem_Download(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    const std::vector<BoardRecord> expected =
        c.replaced ? std::vector<BoardRecord>{other, fromFile}
                   : std::vector<BoardRecord>{c.onBoard, other, fromFile};
    EXPECT_EQ(boardRecords(), expected);
}

// 7875 div 64 = 123.
INSTANTIATE_TEST_SUITE_P(
    AtTheTolerances, Replacement,
    ::testing::Values(
        ReplaceCase{"mode_identical", record({0x00AE, 525, 7875, 3}), true},
        ReplaceCase{"mode_at_upper_edges", record({0x01AE, 526, 7875 + 123, 3}), true},
        ReplaceCase{"mode_at_lower_edges", record({0x01AE, 524, 7875 - 123, 3}), true},
        ReplaceCase{"mode_factory", record({0x00BE, 525, 7875, 3}), true},
        ReplaceCase{"mode_factory_lines_off_by_two", record({0x00BE, 527, 7875, 3}), false},
        ReplaceCase{"mode_lines_off_by_two", record({0x00AE, 527, 7875, 3}), false},
        ReplaceCase{"mode_line_frequency_beyond", record({0x00AE, 525, 7875 + 124, 3}), false},
        ReplaceCase{"mode_line_frequency_below", record({0x00AE, 525, 7875 - 124, 3}), false},
        ReplaceCase{"mode_word4_differs", record({0x00AE, 525, 7875, 2}), false},
        ReplaceCase{"video_off_by_one", record({0x11AF, 524}), true},
        ReplaceCase{"video_off_by_one_above", record({0x11AF, 526}), true},
        ReplaceCase{"video_off_by_two", record({0x11AF, 527}), false},
        ReplaceCase{"video_factory_off_by_two", record({0x11BF, 523}), false},
        ReplaceCase{"global_whatever_it_holds", record({0x00BD, 9, 9, 9}), true}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST_F(Download, ModeRecordHeldTwiceReplacesTheCopyThatMatches) {
    const BoardRecord first = record({0x00AE, 625, 3906, 0, 720, 576});
    const BoardRecord second = record({0x00AE, 525, 7876, 0, 640, 480});
    const BoardRecord fromFile = record({0x00AE, 525, 7875, 0, 640, 480});
    putOnBoard({first, second});
    writeFile(recordLines(fromFile));

    aFileSystem_Download(link);

    EXPECT_EQ(boardRecords(), (std::vector<BoardRecord>{first, fromFile}));
    EXPECT_EQ(lineLog(), "rewind, find, read x4, find, read x4, delete, find, create, write x31, "
                         "rewind x3");
}

// The board refuses to read the timing of its copy: the comparison rests on a stale word, the
// copy may stay beside the new record, and the caller learns of it. The window stays silent.
TEST_F(Download, ARefusedReadOfTheBoardCopyTellsTheCaller) {
    const BoardRecord mode = record({0x00AE, 525, 7875, 3});
    putOnBoard({mode});
    writeFile(recordLines(mode));
    ASSERT_TRUE(board.setFault("reject-read=2"));
    EXPECT_FALSE(aFileSystem_Download(link).ok());
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), (std::vector<BoardRecord>{mode, mode}));
}

TEST_F(Download, OtherKindsLoseEveryRecordOfTheirKeyWord) {
    putOnBoard({record({0x00BD, 1}), record({0x03A8}), record({0x00BD, 2})});
    writeFile(recordLines(record({0x00BD, 3})));
    aFileSystem_Download(link);
    EXPECT_EQ(boardRecords(), (std::vector<BoardRecord>{record({0x03A8}), record({0x00BD, 3})}));
    EXPECT_EQ(lineLog(), "rewind, find, delete, find, delete, find, create, write x31, rewind x3");
}

TEST_F(Download, KeyWordZeroPassesTheOtherKeysOverAndReplacesItsOwn) {
    // A find with 0 answers a record of any key word: the old copy lies behind another.
    putOnBoard({record({0x00AD, 1}), record({0x0000, 2}), record({0x03A8})});
    writeFile(recordLines(record({0x0000, 3})));
    EXPECT_TRUE(aFileSystem_Download(link).ok());
    EXPECT_EQ(boardRecords(), (std::vector<BoardRecord>{record({0x00AD, 1}), record({0x03A8}),
                                                        record({0x0000, 3})}));
    EXPECT_EQ(lineLog(), "rewind, find x2, delete, find x2, create, write x31, rewind x3");
}

TEST_F(Download, ReadsDataLinesAsTheyComeWhateverStandsAroundThem) {
    writeFile("//VIDEO MODUS DATEN ANALOG 1000\r\n"                    // a heading of another kind
              ":00bd 0001 0002 0003 0004 0005 0006 0007 0008 000a\r\n" // ten fields, lower case
              "a note of the technician\r\n"
              ":03A8 0001\r\n" // no heading
              "//only a heading\r\n");
    aFileSystem_Download(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), (std::vector<BoardRecord>{record({0xBD, 1, 2, 3, 4, 5, 6, 7, 8, 10}),
                                                        record({0x03A8, 1})}));
    // Words 11 to 32 of the short lines go as 0: every record gets its 31 words.
    EXPECT_EQ(lineLog(), "rewind, find, create, write x31, rewind x2, find, create, write x31, "
                         "rewind x3");
    EXPECT_EQ(panel.termHistory,
              (QStringList{"//VIDEO MODUS DATEN ANALOG 1000", "//only a heading"}));
}

TEST_F(Download, HeadingsAloneGiveOneRewindPairAndEachIsShown) {
    writeFile("//GLOBALEINSTELLUNGEN\r\n//USERCOLORTEMP\r\n");
    aFileSystem_Download(link);
    EXPECT_EQ(lineLog(), "rewind x2");
    EXPECT_EQ(panel.termHistory, (QStringList{"//GLOBALEINSTELLUNGEN", "//USERCOLORTEMP"}));
    EXPECT_TRUE(boardRecords().empty());
}

// The command line's download refuses a file that would load nothing, before the port opens:
// the window's takes it as above.
TEST_F(Download, TheCommandLineRefusesAFileWithoutADataLine) {
    QByteArray utf16("\xFF\xFE");
    for (const char c : fourRecordsFile()) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"headings only", "//GLOBALEINSTELLUNGEN\r\n//USERCOLORTEMP\r\n"},
        {"empty", ""},
        {"the records in UTF-16", utf16},
    };
    for (const auto& c : cases) {
        panel = RecordingPanel();
        panel.fields[Field::FileSystem_Filename] = path;
        writeFile(c.content);
        EXPECT_FALSE(aFileSystem_Download(link, FileWithoutRecords::Refused).ok()) << c.what;
        EXPECT_EQ(panel.messages, QStringList{"Die Datei \"" + path +
                                              "\" enthält keine Datensätze (keine Zeile beginnt "
                                              "mit \":\"); es wurde nichts gesendet."})
            << c.what;
    }
    EXPECT_EQ(lineLog(), "");
    EXPECT_TRUE(port->opens().empty());
}

TEST_F(Download, EmptyFileOpensAndClosesThePortAndSendsNothing) {
    writeFile("");
    aFileSystem_Download(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(lineLog(), "");
    EXPECT_EQ(port->opens().size(), 1u);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(panel.progressValue, 0);
}

// A file the upload writes for a board of 200 records holds more than 32767 characters.
TEST_F(Download, FileOfSomeHundredRecordsGoesWhole) {
    std::vector<BoardRecord> records;
    QByteArray file;
    for (uint16_t i = 0; i < 200; ++i) {
        records.push_back(record({static_cast<uint16_t>((i << 8) | 0xA8), i, 0xFFFF}));
        file += recordLines(records.back());
    }
    ASSERT_GT(file.size(), 32767);
    writeFile(file);
    aFileSystem_Download(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), records);
}

struct StopCase {
    const char* name;
    const char* fault;
    std::vector<BoardRecord> onBoard; // of the four records of the file
    bool allAccepted;                 // the download's result
};

class DownloadStop : public BoardFixture, public ::testing::WithParamInterface<StopCase> {};

// A rejected command shows no message; the records written so far stay.
TEST_P(DownloadStop, RejectionStopsOrSkipsWithoutAMessage) {
    const StopCase& c = GetParam();
    writeFile(fourRecordsFile());
    ASSERT_TRUE(board.setFault(c.fault));
    EXPECT_EQ(aFileSystem_Download(link).ok(), c.allAccepted);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), c.onBoard);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(panel.progressValue, 0);
}

const std::vector<BoardRecord>& file4() {
    return fourRecords();
}

INSTANTIATE_TEST_SUITE_P(
    Rejections, DownloadStop,
    ::testing::Values(
        // The opening rewind: nothing more is sent.
        StopCase{"first_rewind", "reject-rewind=1", {}, false},
        // The closing rewind of the first record: the download stops after it.
        StopCase{"closing_rewind", "reject-rewind=2", {file4()[0]}, false},
        // A rejected creation skips that record's words; the next record goes on.
        StopCase{"create", "reject-create=2", {file4()[0], file4()[2], file4()[3]}, false},
        // A rejected word ends that record's words (word 2 stored, word 3 not).
        StopCase{"write",
                 "reject-write=2",
                 {record({0x00AE, 525}), file4()[1], file4()[2], file4()[3]},
                 false},
        // A rejected find ends the search: the record is created anyway, beside any old one
        // it should have replaced, so the result tells the caller.
        StopCase{"find", "reject-find=1", file4(), false}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(Download, OtherFailuresAreShownAndThePortClosed) {
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* messagePart;
    } cases[] = {
        {"missing file",
         [&] { panel.fields[Field::FileSystem_Filename] = dir.filePath("missing.ksf"); },
         "missing.ksf"},
        {"device number", [&] { panel.fields[Field::SerialComm_ZEKONo] = "x"; }, "\"ZEKO Nr\""},
        {"port missing", [&] { port->setDevicePresent(false); }, "COM1"},
        {"no name", [&] { panel.fields[Field::FileSystem_Filename] = " "; },
         "Im Feld \"Filesystem Datei\" steht kein Dateiname."},
        {"a firmware file",
         [&] { writeFile(":100000003CA33472D7FBE17A01293893\r\n:00000001FF\r\n"); },
         "keine File-System-Datei: in Zeile 1"},
        {"a NUL in a data line",
         [&] { writeFile(QByteArray("//MODUS DATEN\r\n:00AE 02") + '\0' + "D 1EC3\r\n"); },
         "in Zeile 2 steht an Stelle 9 das Steuerzeichen \\x00;"},
        // The board's "no record": it would be searched for without end.
        {"key word FFFF", [&] { writeFile(":00AD 0001\r\n:FFFF 0007\r\n"); },
         "der Datensatz in Zeile 2 hat den Schlüssel FFFF"},
    };
    writeFile(fourRecordsFile());
    for (const auto& c : cases) {
        panel = RecordingPanel();
        panel.fields[Field::FileSystem_Filename] = path;
        port->setDevicePresent(true);
        c.setUp();
        EXPECT_FALSE(aFileSystem_Download(link).ok()) << c.name;
        ASSERT_EQ(panel.messages.size(), 1) << c.name;
        EXPECT_TRUE(panel.messages[0].contains(c.messagePart)) << messages();
        EXPECT_FALSE(port->isOpen()) << c.name;
        EXPECT_EQ(panel.progressMin, 0) << c.name;
        EXPECT_EQ(panel.progressValue, 0) << c.name;
    }
    EXPECT_EQ(lineLog(), "");
}

} // namespace
