// The Filesystem menu of the window: the write-protect entry follows the file from start-up
// on, and upload, erase and download reach the board.
#include "BoardModel.h"
#include "FileSystemFile.h"
#include "LoopbackPort.h"
#include "WindowFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>

namespace kestavon::test {
namespace {

using FileSystemMenu = WindowFixture;

TEST_F(FileSystemMenu, WriteProtectEntryFollowsTheFileFromStartUpOn) {
    const QString path = dir.filePath("board.ksf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    storeValue("FILESYSTEM/Filename", path);
    openWindow();
    auto* entry = child<QAction>("mnuFileSystem_WriteProtect");
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->isChecked());

    entry->trigger();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_FALSE(QFile::permissions(path) & QFile::WriteOwner);

    // Another name typed in shows at the next use of the entry: no file, entry off.
    child<QLineEdit>("FileSystem_Filename")->setText(dir.filePath("missing.ksf"));
    entry->trigger();
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(FileSystemMenu, UploadEraseAndDownloadReachTheBoard) {
    sim::BoardModel board(1);
    const std::vector<BoardRecord> records = {{0x00BD, 1}, {0x03A8, 2, 3}};
    board.records().setRecords({records.begin(), records.end()});
    openWindow(std::make_unique<sim::LoopbackPort>(board, clock));
    const QString path = dir.filePath("board.ksf");
    child<QLineEdit>("FileSystem_Filename")->setText(path);
    auto* term = child<QLineEdit>("txtTerm");

    child<QAction>("mnuFileSystem_Upload")->trigger();
    EXPECT_EQ(term->text(), "//INPUTEINSTELLUNGEN 0300");
    EXPECT_EQ(readRecordFile(path), records);

    child<QAction>("mnuFilesystem_Erase")->trigger();
    EXPECT_EQ(term->text(), "File System Einträge gelöscht:  2");
    EXPECT_TRUE(board.records().records().empty());

    child<QAction>("mnuFileSystem_Download")->trigger();
    EXPECT_EQ(std::vector<BoardRecord>(board.records().records().begin(),
                                       board.records().records().end()),
              records);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
} // namespace kestavon::test
