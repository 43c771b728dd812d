// What the command line shows on standard error while an operation runs: the bar on a
// terminal, plain lines otherwise, and the error box's messages.
#include "TerminalPanel.h"

#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {

// The panel writing into a temporary file in place of standard error.
struct Shown {
    std::FILE* file = std::tmpfile();
    ~Shown() { std::fclose(file); }
    QString text() const {
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, static_cast<qsizetype>(n));
        }
        return QString::fromUtf8(bytes);
    }
};

} // namespace

TEST(TerminalPanel, BarEndsItsLineWhenTheOperationEndsOrAMessageComes) {
    Shown err;
    TerminalPanel panel(Settings::defaults(), err.file, true);
    panel.setProgressRange(0, 1000);
    panel.setProgressValue(500); // the first value is drawn at once
    EXPECT_TRUE(err.text().endsWith("\r[###############...............]  50 %\x1b[K"))
        << err.text().toStdString();
    panel.setProgressValue(1000); // the end is always drawn
    EXPECT_TRUE(err.text().contains("[##############################] 100 %"));
    panel.ShowErrMsg("Timeout");
    EXPECT_TRUE(err.text().endsWith("\x1b[K\nFehler: Timeout\n")) << err.text().toStdString();
    EXPECT_EQ(panel.messageCount(), 1);

    panel.setProgressRange(0, 10);
    panel.setProgressValue(3);
    panel.setProgressValue(0); // the operation sets the bar back when it ends
    EXPECT_TRUE(err.text().endsWith("\x1b[K\n"));
    panel.finish();
    EXPECT_TRUE(err.text().endsWith("\x1b[K\n")); // no empty line after it
}

TEST(TerminalPanel, PlainLinesComeOncePerTenth) {
    Shown err;
    TerminalPanel panel(Settings::defaults(), err.file, false);
    panel.setProgressUnit("Blöcke");
    panel.setProgressRange(0, 255);
    for (int block = 1; block <= 255; ++block) {
        panel.setProgressValue(static_cast<float>(block));
    }
    panel.setProgressValue(0);
    const QStringList lines = err.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11) << err.text().toStdString(); // 0 % to 100 %
    EXPECT_EQ(lines.front(), "Fortschritt: 0 % (1 von 255 Blöcke)");
    EXPECT_EQ(lines[5], "Fortschritt: 50 % (128 von 255 Blöcke)");
    EXPECT_EQ(lines.back(), "Fortschritt: 100 % (255 von 255 Blöcke)");
    EXPECT_FALSE(err.text().contains('\r'));
}

TEST(TerminalPanel, RemainingTimeAndRateTexts) {
    const std::pair<double, const char*> clocks[] = {
        {0, "0:00"}, {59.4, "0:59"}, {65, "1:05"}, {3665, "1:01:05"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : clocks) {
        EXPECT_EQ(clockText(seconds), text) << seconds;
    }
    EXPECT_EQ(rateText(900, "B"), "900 B/s");
    EXPECT_EQ(rateText(11520, "B"), "11.3 KiB/s");
    EXPECT_EQ(rateText(3 * 1024 * 1024, "B"), "3.0 MiB/s");
    EXPECT_EQ(rateText(12, "Blöcke"), "12 Blöcke/s");
}

// After a failure the operations set the bar's range once more, at its start: nothing to show.
TEST(TerminalPanel, ARangeLeftAtItsStartShowsNothing) {
    Shown err;
    TerminalPanel panel(Settings::defaults(), err.file, false);
    panel.ShowErrMsg("Timeout");
    panel.setProgressRange(0, 0);
    panel.setProgressValue(0);
    panel.finish();
    EXPECT_EQ(err.text(), "Fehler: Timeout\n");
}

// The file-system download: the file's range (set again after each record) with each
// record's words from 1 to 32 between its steps.
TEST(TerminalPanel, RangesFromZeroOnlyFollowTheFileThroughTheRecords) {
    Shown err;
    TerminalPanel panel(Settings::defaults(), err.file, false);
    panel.followRangesFromZeroOnly();
    panel.setProgressRange(0, 1000);
    for (int record = 1; record <= 10; ++record) {
        panel.setProgressRange(1, 32);
        for (int word = 1; word <= 32; ++word) {
            panel.setProgressValue(static_cast<float>(word));
        }
        panel.setProgressRange(0, 1000);
        panel.setProgressValue(static_cast<float>(100 * record));
    }
    panel.setProgressValue(0);
    const QStringList lines = err.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10) << err.text().toStdString();
    EXPECT_EQ(lines.front(), "Fortschritt: 10 % (100 von 1000 B)");
    EXPECT_EQ(lines.back(), "Fortschritt: 100 % (1000 von 1000 B)");
}

// Several runs into one log: every line names its board. A wait before the first step (the
// update's start pause) draws its 0 % once, not at every look.
TEST(TerminalPanel, EveryLineNamesTheBoardAndAnUnchangedBarIsNotDrawnAgain) {
    Shown bar;
    TerminalPanel panel(Settings::defaults(), bar.file, true);
    panel.setSubject("COM3 ZEKO 3");
    panel.setProgressRange(0, 1000);
    for (int look = 0; look < 50; ++look) {
        panel.stayResponsive();
    }
    EXPECT_EQ(bar.text(), "\rCOM3 ZEKO 3: [..............................]   0 %\x1b[K");
    panel.ShowErrMsg("Timeout");
    EXPECT_TRUE(bar.text().endsWith("\x1b[K\nCOM3 ZEKO 3: Fehler: Timeout\n"))
        << bar.text().toStdString();

    Shown lines;
    TerminalPanel plain(Settings::defaults(), lines.file, false);
    plain.setSubject("/dev/ttyUSB0 ZEKO 7");
    plain.setProgressRange(0, 10);
    plain.setProgressValue(10);
    EXPECT_EQ(lines.text(), "/dev/ttyUSB0 ZEKO 7: Fortschritt: 100 % (10 von 10 B)\n");
}
