// Filesystem > Erase, the write protection of the file, and a board's records through an
// upload, an erase and a download.
#include "BoardFixture.h"
#include "FileSystem.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kestavon;
using namespace kestavon::test;

namespace {

using Erase = BoardFixture;

// The iterator range is built from two calls of fourRecords(), so it is valid only while that
// function hands out the same container each time.
TEST_F(Erase, DeletesEveryRecordAndShowsHowMany) {
    putOnBoard({fourRecords().begin(), fourRecords().begin() + 3});
    const Outcome outcome = aFileSystem_Erase(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_TRUE(boardRecords().empty());
    // One rewind is enough: after each delete the next find goes on to the following record. Three
    // records take three find and delete pairs, and a fourth find that comes back with nothing
    // ends the loop.
    EXPECT_EQ(lineLog(), "rewind, find, delete, find, delete, find, delete, find");
    EXPECT_EQ(panel.term, "File System Einträge gelöscht:  3");
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.records, 3);
    EXPECT_EQ(outcome.term, panel.term);
    EXPECT_FALSE(port->isOpen());
}

// An empty board is a success, not an error: the first find already ends the loop, no delete is
// sent, and the count is still shown, as zero.
TEST_F(Erase, BoardWithoutRecordsShowsZero) {
    aFileSystem_Erase(link);
    EXPECT_EQ(lineLog(), "rewind, find");
    EXPECT_EQ(panel.term, "File System Einträge gelöscht:  0");
}

TEST_F(Erase, FailuresAreShownAndTheCountIsNot) {
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* message;
        size_t recordsLeft;
    } cases[] = {
        // One record is deleted before the second find is rejected.
        {"second find", [&] { board.setFault("reject-find=2"); }, "Kommunikationsfehler", 2},
        {"rewind", [&] { board.setFault("reject-rewind=1"); }, "Kommunikationsfehler", 3},
        {"port missing", [&] { port->setDevicePresent(false); }, "COM1", 3},
        {"device number", [&] { panel.fields[Field::SerialComm_ZEKONo] = "1a"; }, "\"ZEKO Nr\"", 3},
    };
    for (const auto& c : cases) {
        // The records go back for every case, because the case that fails at the second find
        // really deletes one, leaving 3 - 1 = 2.
        putOnBoard({fourRecords().begin(), fourRecords().begin() + 3});
        board.clearFaults();
        // The fresh panel has to come before setUp(), since the device number case writes its bad
        // value into the panel's fields.
        panel = RecordingPanel();
        // A marker text: if the erase showed a count in spite of the failure, it would overwrite
        // this and the comparison below would fail.
        panel.term = "before";
        port->setDevicePresent(true);
        c.setUp();
        const Outcome outcome = aFileSystem_Erase(link);
        ASSERT_EQ(panel.messages.size(), 1) << c.name;
        EXPECT_EQ(outcome.messages, panel.messages) << c.name;
        EXPECT_FALSE(outcome.records) << c.name;
        EXPECT_TRUE(panel.messages[0].contains(c.message)) << messages();
        EXPECT_EQ(panel.term, "before") << c.name;
        EXPECT_EQ(boardRecords().size(), c.recordsLeft) << c.name;
        EXPECT_FALSE(port->isOpen()) << c.name;
    }
}

TEST_F(Erase, UploadEraseDownloadGivesTheBoardItsRecordsBack) {
    const auto records =
        readRecordFile(QStringLiteral(KESTAVON_SOURCE_DIR "/examples/demo-records.ksf"));
    ASSERT_GE(records.size(), 10u);
    putOnBoard(records);
    aFileSystem_Upload(link);
    aFileSystem_Erase(link);
    // Without this stop, an erase that did nothing would leave the records in place, and the
    // comparison after the download would pass without proving anything.
    ASSERT_TRUE(boardRecords().empty());
    aFileSystem_Download(link);
    EXPECT_TRUE(panel.messages.isEmpty()) << messages();
    EXPECT_EQ(boardRecords(), records);

    // Written back over the records it came from, each replaces its own copy.
    aFileSystem_Download(link);
    EXPECT_EQ(boardRecords(), records);
}

using WriteProtection = BoardFixture;

// The permission bits as POSIX has them; Windows keeps a read-only attribute instead.
#ifndef _WIN32
mode_t permissions(const QString& path) {
    struct stat st {};
    // The mask strips the file type from the mode. When stat fails the result is 07777, which
    // equals none of the modes expected below, so the failure shows up in the comparison.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST_F(WriteProtection, EntrySwitchesThePermissionsAndShowsThem) {
    writeFile("records\r\n");
    // The mode is set explicitly so that the umask has no say. Group write is included because it
    // shows what the switching loses: 0664 becomes 0444, and switching back gives 0644, with write
    // for the owner alone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);

    // With true the call only reads the state into the panel; with false, as further down, it
    // flips the protection and then shows the new state.
    EXPECT_EQ(aFileSystem_ProtectFile(panel, true).writeProtected, false);
    EXPECT_TRUE(panel.writeProtectEnabled);
    EXPECT_FALSE(panel.writeProtectChecked);
    EXPECT_EQ(permissions(path), 0664u) << "showing changes nothing";

    EXPECT_EQ(aFileSystem_ProtectFile(panel, false).writeProtected, true);
    EXPECT_TRUE(panel.writeProtectEnabled);
    EXPECT_TRUE(panel.writeProtectChecked);
    EXPECT_EQ(permissions(path), 0444u) << "nobody may write";

    aFileSystem_ProtectFile(panel, false);
    EXPECT_FALSE(panel.writeProtectChecked);
    EXPECT_EQ(permissions(path), 0644u) << "the owner may write again";
    EXPECT_EQ(fileContent(), "records\r\n");
}

#endif

TEST_F(WriteProtection, NameOfNoFileLeavesTheEntryOffWithoutAMessage) {
    for (const QString& name : {QString(), dir.filePath("missing.ksf"), dir.path()}) {
        for (const bool loadonly : {true, false}) {
            // Both flags start out set, so finding them cleared proves that the call itself
            // switched them off for this name.
            panel.writeProtectEnabled = panel.writeProtectChecked = true;
            panel.fields[Field::FileSystem_Filename] = name;
            const Outcome outcome = aFileSystem_ProtectFile(panel, loadonly);
            // The outcome reports the failure, yet nothing reaches the panel's messages.
            // setFileProtection differs: for a missing file it does show a message.
            EXPECT_FALSE(outcome.ok());
            EXPECT_FALSE(outcome.writeProtected);
            EXPECT_FALSE(panel.writeProtectEnabled) << name.toStdString();
            EXPECT_FALSE(panel.writeProtectChecked) << name.toStdString();
        }
    }
    EXPECT_TRUE(panel.messages.isEmpty());
}

TEST_F(WriteProtection, SettingAStateSwitchesOnlyWhenItDiffers) {
    writeFile("records\r\n");
    // Each state is asked for twice in a row. A call that merely toggled would undo the protection
    // on the second round and fail there.
    for (const bool wanted : {true, true, false, false}) {
        const Outcome outcome = setFileProtection(panel, wanted);
        EXPECT_TRUE(outcome.ok()) << outcome.messages.join('\n').toStdString();
        EXPECT_EQ(outcome.writeProtected, wanted);
        EXPECT_EQ(isWriteProtected(path), wanted);
    }
    panel.fields[Field::FileSystem_Filename] = dir.filePath("missing.ksf");
    const Outcome missing = setFileProtection(panel, true);
    ASSERT_EQ(missing.messages.size(), 1);
    EXPECT_TRUE(missing.messages[0].contains("missing.ksf")) << missing.messages[0].toStdString();
    EXPECT_EQ(panel.messages, missing.messages);
}

} // namespace
