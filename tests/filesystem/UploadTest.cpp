// Filesystem > Upload against the board model: the file it writes, the commands on the line,
// and that a failed upload leaves the previous file as it was (where there was none, it keeps
// what was read).
#include "BoardFixture.h"
#include "FileName.h"
#include "FileSystem.h"
#include "FileSystemFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kestavon;
using namespace kestavon::test;

namespace {

using Upload = BoardFixture;

TEST_F(Upload, WritesEveryRecordInTwoPasses) {
    putOnBoard(fourRecords());
    const Outcome outcome = aFileSystem_Upload(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.records, 4);
    EXPECT_EQ(outcome.term, "//VIDEO MODUS DATEN ANALOG 1000");
    EXPECT_EQ(fileContent(), fourRecordsFile());
    EXPECT_EQ(lineLog(),
              "rewind, find x5, rewind, find, read x32, find, read x32, find, read x32, find, "
              "read x32, find, rewind");
    EXPECT_EQ(panel.termHistory,
              (QStringList{"File System Einträge:  4",
                           "//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz",
                           "//Factory:GLOBALEINSTELLUNGEN", "//INPUTEINSTELLUNGEN 0300",
                           "//VIDEO MODUS DATEN ANALOG 1000"}));
    EXPECT_EQ(panel.progressMax, 4);
    EXPECT_EQ(panel.progressHistory, (std::vector<float>{0, 1, 2, 3, 4, 0}));
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(boardRecords(), fourRecords()) << "an upload only reads";
}

TEST_F(Upload, BoardWithoutRecordsGivesAnEmptyFile) {
    writeFile("old content\r\n");
    aFileSystem_Upload(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(lineLog(), "rewind, find, rewind, find, rewind");
    EXPECT_EQ(panel.term, "File System Einträge:  0");
    EXPECT_EQ(panel.progressMax, 1);
    EXPECT_EQ(fileContent(), QByteArray());
}

// One rejected or missing answer: name becomes the suffix of the test's name, fault goes to the
// board model, and lineLog is the exact traffic expected until the upload gives up.
struct FailureCase {
    const char* name;
    const char* fault;
    const char* lineLog;
};

class UploadFailure : public BoardFixture, public ::testing::WithParamInterface<FailureCase> {};

// Three records on the board; every rejection ends the upload with "Kommunikationsfehler",
// the port closed, the bar empty and the previous file untouched.
TEST_P(UploadFailure, RejectedCommandKeepsThePreviousFile) {
    const FailureCase& c = GetParam();
    putOnBoard({fourRecords().begin(), fourRecords().begin() + 3});
    const QByteArray previous = fourRecordsFile();
    writeFile(previous);
    ASSERT_TRUE(board.setFault(c.fault));

    aFileSystem_Upload(link);

    EXPECT_EQ(panel.messages, QStringList{"Kommunikationsfehler"});
    EXPECT_EQ(lineLog(), c.lineLog);
    EXPECT_EQ(fileContent(), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"board.ksf"})
        << "no temporary file left";
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(panel.progressMin, 0);
    EXPECT_EQ(panel.progressValue, 0);
}

// The fault numbers count over both passes. With three records the counting pass uses finds 1 to
// 4, so find 7 is the reading pass's third. Read 84 is 2 x 32 + 20, the twentieth word of the
// third record. The last case's log holds 1 + 4 + 1 + 1 + 32 + 1 = 40 commands. The names use
// letters, digits and underscores because GoogleTest accepts no other characters in them.
INSTANTIATE_TEST_SUITE_P(
    Rejections, UploadFailure,
    ::testing::Values(
        FailureCase{"first_rewind", "reject-rewind=1", "rewind"},
        FailureCase{"find_while_counting", "reject-find=2", "rewind, find x2"},
        // The reading pass's rewind, and its find before the third record, used to end the
        // upload silently with a partial file.
        FailureCase{"rewind_before_reading", "reject-rewind=2", "rewind, find x4, rewind"},
        FailureCase{"find_before_third_record", "reject-find=7",
                    "rewind, find x4, rewind, find, read x32, find, read x32, find"},
        FailureCase{"twentieth_read_of_third_record", "reject-read=84",
                    "rewind, find x4, rewind, find, read x32, find, read x32, find, read x20"},
        FailureCase{"board_falls_silent", "mute-after=40",
                    "rewind, find x4, rewind, find, read x32, find"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// With no file before, what the board gave is kept in a new one, and the message says so.
TEST_F(Upload, AFailedUploadWithNoEarlierFileKeepsTheRecordsReadSoFar) {
    putOnBoard({fourRecords().begin(), fourRecords().begin() + 3});
    ASSERT_TRUE(board.setFault("reject-find=7")); // the find before the third record

    const Outcome outcome = aFileSystem_Upload(link);

    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(panel.messages,
              QStringList{QStringLiteral("Kommunikationsfehler. Die Datei \"%1\" gab es vorher "
                                         "nicht; sie enthält die 2 bis dahin gelesenen "
                                         "Datensätze, nicht alle der Platine.")
                              .arg(path)});
    EXPECT_EQ(fileContent(), recordLines(fourRecords()[0]) + recordLines(fourRecords()[1]));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"board.ksf"});
    EXPECT_FALSE(port->isOpen());
}

TEST_F(Upload, AFailureBeforeTheFirstRecordLeavesNoFileWhereThereWasNone) {
    putOnBoard(fourRecords());
    ASSERT_TRUE(board.setFault("reject-find=2"));
    aFileSystem_Upload(link);
    EXPECT_EQ(panel.messages, QStringList{"Kommunikationsfehler"});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The cases are built before any fixture exists, so setUp gets the running fixture as an argument
// and changes its file, panel or port.
struct RefusalCase {
    const char* name;
    std::function<void(BoardFixture&)> setUp;
    const char* messagePart;
    // True just for the device number, which is looked at after the port has been opened; the
    // other refusals come before that.
    bool portOpened;
};

class UploadRefusal : public BoardFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Failures before the first command: shown with what they concern; no command is sent and
// the previous file stays.
TEST_P(UploadRefusal, FailureNamesWhatItConcernsAndSendsNothing) {
    const RefusalCase& c = GetParam();
    putOnBoard(fourRecords());
    writeFile("previous\r\n");
    c.setUp(*this);

    aFileSystem_Upload(link);

    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_TRUE(panel.messages[0].contains(QString::fromUtf8(c.messagePart))) << messages();
    EXPECT_EQ(lineLog(), "");
    EXPECT_EQ(port->opens().empty(), !c.portOpened);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(fileContent(), "previous\r\n");
    EXPECT_EQ(panel.progressValue, 0);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheFirstCommand, UploadRefusal,
    ::testing::Values(
        // The permission bits count, not whether this user may write: root is refused too.
        RefusalCase{"write_protected",
                    [](BoardFixture& f) { QFile::setPermissions(f.path, QFile::ReadOwner); },
                    "schreibgeschützt", false},
        RefusalCase{"device_number_no_number",
                    [](BoardFixture& f) { f.panel.fields[Field::SerialComm_ZEKONo] = "eins"; },
                    "\"ZEKO Nr\"", true},
        RefusalCase{"port_missing", [](BoardFixture& f) { f.port->setDevicePresent(false); },
                    "COM1", false},
        RefusalCase{
            "folder",
            [](BoardFixture& f) { f.panel.fields[Field::FileSystem_Filename] = f.dir.path(); },
            "ist ein Ordner", false},
        // The first-start text: on Linux a file of that name would land in the working folder.
        RefusalCase{"folder_name",
                    [](BoardFixture& f) { f.panel.fields[Field::FileSystem_Filename] = "C:\\"; },
                    "ist ein Ordner", false},
        RefusalCase{"no_name",
                    [](BoardFixture& f) { f.panel.fields[Field::FileSystem_Filename] = ""; },
                    "\"Filesystem Datei\"", false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Permission bits and symbolic links as POSIX has them.
#ifndef _WIN32
TEST_F(Upload, ReplacesTheFileALinkPointsToAndKeepsItsPermissions) {
    putOnBoard(fourRecords());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("real.ksf");
    writeFile("previous\r\n", target);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, path));

    aFileSystem_Upload(link);

    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays a link";
    EXPECT_EQ(fileContent(target), fourRecordsFile());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A name from a Latin-1 system: the records go into that very file, where Qt's reading of the
// name would have written a new file "b\uFFFDr.ksf" beside it; its protection counts too.
TEST_F(Upload, ANameThatIsNoUtf8GetsTheRecordsAndNoOtherFileAppears) {
    RawNamesDir raw;
    const QByteArray target = raw.bytes("b\xe4r.ksf");
    writeRawFile(target, "previous\r\n");
    panel.fields[Field::FileSystem_Filename] = fileNameFromBytes(target);
    putOnBoard(fourRecords());

    aFileSystem_Upload(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(readRawFile(target), fourRecordsFile());
    EXPECT_EQ(rawNamesIn(raw.bytes()), QByteArrayList{"b\xe4r.ksf"});

    ASSERT_EQ(::chmod(target.constData(), 0444), 0);
    aFileSystem_Upload(link);
    EXPECT_EQ(panel.messages, QStringList{"Die Datei \"" + raw.path() +
                                          "/b\\xE4r.ksf\" ist schreibgeschützt; sie bleibt, wie "
                                          "sie ist."});
}

TEST_F(Upload, ProtectedFileBehindALinkIsRefused) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("real.ksf");
    writeFile("previous\r\n", target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(QFile::link(target, path));
    aFileSystem_Upload(link);
    ASSERT_EQ(panel.messages.size(), 1);
    EXPECT_TRUE(panel.messages[0].contains("schreibgeschützt")) << messages();
    EXPECT_TRUE(port->opens().empty());
    EXPECT_EQ(fileContent(target), "previous\r\n");
}

#endif

} // namespace
