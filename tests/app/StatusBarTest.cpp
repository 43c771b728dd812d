// The window's status bar: what runs, how the last operation ended, the port and line it
// used and how long it took, each panel read as a screen reader reads it; every text whole
// in its panel.
#include "BoardModel.h"
#include "IntelHex.h"
#include "LoopbackPort.h"
#include "TestFiles.h"
#include "UpdateMode.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <utility>
#include <vector>

namespace kestavon::test {
namespace {

// Qt's offscreen platform under Wine has no fonts: its widths are placeholders, far too wide
// for any panel, so what fits cannot be judged there.
bool fontsMeasurable() {
    return !QFontDatabase::families().isEmpty();
}

// A panel's text is drawn whole: no wider than the room inside its frame.
void expectWhole(QLabel* panel) {
    ASSERT_NE(panel, nullptr);
    if (!fontsMeasurable()) {
        return;
    }
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()),
              panel->contentsRect().width() - 2 * panel->margin())
        << panel->objectName().toStdString() << ": " << panel->text().toStdString();
}

class StatusBar : public WindowFixture {
protected:
    // The window on a board model at COM1 (device number 1), the firmware file of 100 bytes
    // chosen, the update at 115200 baud started by command.
    void openOnBoard() {
        auto line = std::make_unique<sim::LoopbackPort>(board, clock);
        line_ = line.get();
        openWindow(std::move(line));
        const std::vector<uint8_t> image(100, 0x3C); // 7 data lines and the end record
        test::writeFile(dir.filePath("fw.h86"), test::intelHex(image));
        child<QLineEdit>("Firmware_Update_FileName")->setText(dir.filePath("fw.h86"));
        child<QCheckBox>("Firmware_UpdateperRemote")->setChecked(true);
        child<QRadioButton>("optBaudrate_3")->click();
        // What the panels say at each wait for the board, with the time it has run.
        line_->onWait = [this] {
            seen.push_back({clock.elapsed(), statusPanel(1), statusPanel(2)});
        };
    }

    QLabel* panel(int n) {
        return child<QLabel>(QByteArray("sbrStatus_Panel" + QByteArray::number(n)).constData());
    }

    struct Seen {
        double at;
        QString state;
        QString line;
    };
    std::vector<Seen> seen;
    sim::BoardModel board;
    sim::LoopbackPort* line_ = nullptr;
};

TEST_F(StatusBar, StartsIdleAndShowsTheLineTheFieldsGive) {
    openWindow();
    EXPECT_EQ(statusPanel(1), "bereit");
    EXPECT_EQ(statusPanel(2), "COM1 9600,e,8,1");
    EXPECT_EQ(statusPanel(3), "");

    const std::pair<const char*, const char*> ports[] = {
        {"4", "COM4 9600,n,8,1"},
        {" 255 ", "COM255 9600,n,8,1"},
        {"256", "COM-Port ungültig"},
        {"eins", "COM-Port ungültig"},
    };
    child<QCheckBox>("SerialComm_ParityNone")->setChecked(true);
    for (const auto& [field, shown] : ports) {
        child<QLineEdit>("SerialComm_Port")->setText(field);
        EXPECT_EQ(statusPanel(2), shown) << field;
        expectWhole(panel(2));
    }
    EXPECT_TRUE(port->opens().empty()) << "the panel opens no port";
}

TEST_F(StatusBar, AFinishedUpdateSaysSoWithItsLinesLineAndTime) {
    openOnBoard();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QStringList painted; // the first panel as painted
    struct PaintLog : QObject {
        std::function<void()> note;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                note();
            }
            return false;
        }
    } paints;
    paints.note = [&] { painted << panel(1)->text(); };
    panel(1)->installEventFilter(&paints);

    // Painted before the first wait for the board.
    bool paintedBeforeWaiting = false;
    const auto noteWait = line_->onWait;
    line_->onWait = [&] {
        if (seen.empty()) {
            paintedBeforeWaiting = painted.contains("Firmware-Update läuft ...");
        }
        noteWait();
    };
    child<QAction>("mnuFirmware_Update")->trigger();

    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(board.storedImage(), std::vector<uint8_t>(100, 0x3C));
    // The start command's answer comes at once; then the board restarts for two seconds.
    // All that time the window says that the update runs, painted, on the command line.
    ASSERT_FALSE(seen.empty());
    bool inPause = false;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.state, "Firmware-Update läuft ...") << s.at;
        if (s.at > 0.5 && s.at < 2.0) {
            inPause = true;
            EXPECT_EQ(s.line, "COM1 9600,e,8,1") << s.at;
        }
    }
    EXPECT_TRUE(inPause);
    EXPECT_EQ(seen.back().line, "COM1 115200,e,8,1");
    EXPECT_TRUE(paintedBeforeWaiting) << painted.join('|').toStdString();

    EXPECT_EQ(statusPanel(1), "fertig: 8 Zeilen gesendet");
    EXPECT_EQ(statusPanel(2), "COM1 115200,e,8,1");
    EXPECT_EQ(window->lastOutcome().linesSent, 8);
    const double took = window->lastOutcome().seconds;
    EXPECT_GT(took, 2.0);
    EXPECT_LT(took, 2.5);
    EXPECT_EQ(statusPanel(3), QString("%1 s").arg(took, 0, 'f', 1).replace('.', ','));
    for (int n = 1; n <= 3; ++n) {
        expectWhole(panel(n));
        if (fontsMeasurable()) {
            EXPECT_EQ(panel(n)->text(), statusPanel(n)) << "shown uncut";
        }
    }
    // The bar is empty again, as it is before an update: the status bar tells them apart.
    EXPECT_EQ(child<QProgressBar>("Firmware_Update_ProgressBar")->value(), 0);

    // The next operation starts afresh: a key nobody answers.
    board.setZekoNo(9);
    child<QLineEdit>("SerialComm_ZEKONo")->setText("2");
    QTest::mouseClick(child<QPushButton>("btn_KeyOk"), Qt::LeftButton);
    EXPECT_EQ(statusPanel(1), "Fehler: keine Antwort von ZEKO Nr 2");
    EXPECT_EQ(statusPanel(2), "COM1 9600,e,8,1");
    EXPECT_EQ(statusPanel(3), "3,0 s");
}

TEST_F(StatusBar, AFailedUpdateSaysWhyAndThatTheBoardMayStillWaitInItsUpdateMode) {
    openOnBoard();
    // The user reads the message for half a minute: no time of the operation's.
    window->setMessageSink([this](const QString& text) {
        messages << text;
        clock.advance(30.0);
    });
    child<QLineEdit>("SerialComm_Port")->setText("255");
    ASSERT_TRUE(board.setFault("silent-after=2"));
    child<QAction>("mnuFirmware_Update")->trigger();

    ASSERT_EQ(messages, QStringList{"Timeout"});
    EXPECT_FALSE(window->lastOutcome().ok());
    EXPECT_EQ(statusPanel(1), "Fehler: Timeout – Platine wartet evtl. noch im Update-Modus");
    EXPECT_EQ(statusPanel(2), "COM255 115200,e,8,1");
    EXPECT_GT(window->lastOutcome().seconds, 30.0);
    EXPECT_EQ(
        statusPanel(3),
        QString("%1 s").arg(window->lastOutcome().seconds - 30.0, 0, 'f', 1).replace('.', ','));
    for (int n = 1; n <= 3; ++n) {
        expectWhole(panel(n));
        if (fontsMeasurable()) {
            EXPECT_EQ(panel(n)->text(), statusPanel(n)) << "shown uncut";
        }
    }
    // A file refused before any port opens leaves the board as it was: no word of its
    // update mode. A long name is cut in the panel, never the verdict; the whole stays
    // readable.
    messages.clear();
    const QString missing = dir.filePath(QString(120, 'x') + "/fw.h86");
    child<QLineEdit>("Firmware_Update_FileName")->setText(missing);
    child<QAction>("mnuFirmware_Update")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(statusPanel(1), "Fehler: " + messages[0]);
    EXPECT_FALSE(statusPanel(1).contains("Update-Modus"));
    EXPECT_TRUE(panel(1)->text().startsWith("Fehler: "));
    EXPECT_TRUE(panel(1)->text().endsWith("…")) << panel(1)->text().toStdString();
    EXPECT_TRUE(panel(1)->toolTip().endsWith(statusPanel(1)));
    expectWhole(panel(1));
    EXPECT_EQ(statusPanel(3), "0,0 s");
}

TEST_F(StatusBar, ACutMessageKeepsTheNoteOfTheUpdateModeInSight) {
    if (!fontsMeasurable()) {
        GTEST_SKIP() << "no fonts on this platform: no width to cut a message to";
    }
    openOnBoard();
    // The board refuses line 2 every time: the message names the file, in a deep folder.
    const QString deep = dir.filePath(QString(80, 'x'));
    ASSERT_TRUE(QDir().mkpath(deep));
    test::writeFile(deep + "/fw.h86", test::intelHex(std::vector<uint8_t>(100, 0x3C)));
    child<QLineEdit>("Firmware_Update_FileName")->setText(deep + "/fw.h86");
    ASSERT_TRUE(board.setFault("reject-always=2"));
    child<QAction>("mnuFirmware_Update")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(statusPanel(1).endsWith("Platine wartet evtl. noch im Update-Modus"))
        << statusPanel(1).toStdString();
    EXPECT_NE(panel(1)->text(), statusPanel(1));
    EXPECT_TRUE(panel(1)->text().startsWith("Fehler: "));
    EXPECT_TRUE(panel(1)->text().endsWith("Platine wartet evtl. noch im Update-Modus"))
        << panel(1)->text().toStdString();
    expectWhole(panel(1));
    // The bar stays where the update stopped, as before; the status bar says it failed.
    EXPECT_GT(child<QProgressBar>("Firmware_Update_ProgressBar")->value(), 0);
}

} // namespace
} // namespace kestavon::test
