// The Filesystem menu of the window: the write-protect entry follows the file from start-up
// on, and upload, erase and download reach the board.
#include "BoardModel.h"
#include "FileSystemFile.h"
#include "LoopbackPort.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace kestavon::test {
namespace {

using FileSystemMenu = WindowFixture;

TEST_F(FileSystemMenu, WriteProtectEntryFollowsTheFileFromStartUpOn) {
    const QString path = dir.filePath("board.ksf");
    test::writeFile(path, QByteArray());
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

    // Another name typed in shows as soon as the field is left: no file, entry off.
    auto* field = child<QLineEdit>("FileSystem_Filename");
    field->setText(dir.filePath("missing.ksf"));
    emit field->editingFinished();
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Leaving the field by a click on a key: the entry follows the new name, and the click,
// whose press and release the window system delivers together, still sends its key.
TEST_F(FileSystemMenu, AClickThatLeavesTheFieldStillReachesItsButton) {
    sim::BoardModel board(1);
    openWindow(std::make_unique<sim::LoopbackPort>(board, clock));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* field = child<QLineEdit>("FileSystem_Filename");
    field->setFocus();
    QTest::keyClicks(field, "x");
    // The window system delivers the press, and the release is queued by then.
    auto* up = child<QPushButton>("btn_KeyUp");
    const QPointF centre = QRectF(up->rect()).center();
    QCoreApplication::postEvent(up, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                    up->mapToGlobal(centre), Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QCoreApplication::processEvents();

    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(child<QAction>("mnuFileSystem_WriteProtect")->isEnabled()) << "no such file";
    EXPECT_EQ(board.keys(), std::vector<uint16_t>{cmdKeyUp});
    EXPECT_FALSE(up->isDown());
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

    auto* writeProtect = child<QAction>("mnuFileSystem_WriteProtect");
    EXPECT_FALSE(writeProtect->isEnabled()) << "no file yet";
    child<QAction>("mnuFileSystem_Upload")->trigger();
    EXPECT_EQ(term->text(), "//INPUTEINSTELLUNGEN 0300");
    EXPECT_EQ(readRecordFile(path), records);
    // The upload made the file: it can be write-protected at once.
    EXPECT_TRUE(writeProtect->isEnabled());
    EXPECT_FALSE(writeProtect->isChecked());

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
