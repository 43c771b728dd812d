// The error box the window shows its messages in: its title, icon, width and text.
#include "Desktop.h"

#include "WindowFixture.h"

#include <QMessageBox>

namespace kestavon::test {
namespace {

using Desktop = WindowFixture;

// Both tests build the box with makeErrorBox over an open window and read its properties back,
// without running it modally.
TEST_F(Desktop, TheErrorBoxIsWideEnoughForItsTitle) {
    openWindow();
    const auto box = makeErrorBox("Timeout", window.get());
    box->show();
    // Handles the events that show() queued before the width is read.
    QApplication::processEvents();
    EXPECT_EQ(box->windowTitle(), "Fehler");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_GE(box->width(), errorBoxMinimumWidth(*box));
    EXPECT_GT(errorBoxMinimumWidth(*box), 2 * box->fontMetrics().horizontalAdvance("Fehler"));
    box->close();
}

TEST_F(Desktop, TheErrorBoxShowsAMarkedUpFileNameAsItIs) {
    openWindow();
    const auto box = makeErrorBox("Die Datei \"<b>neu</b>.ksf\" fehlt.", window.get());
    // Under Qt's default AutoText the bold tags could be taken as formatting and vanish from the
    // name.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "Die Datei \"<b>neu</b>.ksf\" fehlt.");
}

} // namespace
} // namespace kestavon::test
