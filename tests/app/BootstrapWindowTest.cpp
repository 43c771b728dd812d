// The bootstrap in the main window: the status fields at start-up, the menu entry over four
// board models, and a loader file from the settings that is refused before any port opens.
#include "BoardModel.h"
#include "BootstrapDownload.h"
#include "BootstrapMode.h"
#include "Fifo.h"
#include "IntelHex.h"
#include "LoopbackPort.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <array>

using namespace kestavon;

namespace {

// Puts the main window in front of four board models, each behind its own loopback port. The
// window owns the ports; the raw pointers here let a test look at what was opened, while the
// boards show what arrived.
class BootstrapWindow : public test::WindowFixture {
protected:
    // Call storeValue before this, so that the values are in the file when Form_Load runs.
    frmKestavon& openWithBoards() {
        store = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
        auto first = std::make_unique<sim::LoopbackPort>(boards[0], clock);
        ports[0] = first.get();
        // Starts at 1 because boards[0] already sits behind the first port; the ports the window
        // asks for later get boards 1 to 3 in turn.
        int next = 1;
        window = std::make_unique<frmKestavon>(
            *store, clock, std::move(first), nullptr, [&]() -> std::unique_ptr<SerialPort> {
                auto port = std::make_unique<sim::LoopbackPort>(boards[next], clock);
                ports[static_cast<size_t>(next++)] = port.get();
                return port;
            });
        // Set before Form_Load, so that messages from the start-up are collected too.
        window->setMessageSink([this](const QString& text) { messages << text; });
        window->Form_Load();
        window->show();
        return *window;
    }

    QLineEdit* field(int i) {
        return child<QLineEdit>(QByteArray("boot_status_" + QByteArray::number(i)).constData());
    }

    std::array<sim::BoardModel, 4> boards;
    std::array<sim::LoopbackPort*, 4> ports{};
};

// Port 7 is stored, yet field 0 reads "COM 1 - " and field 3 "COM 4 - ".
TEST_F(BootstrapWindow, StartsWithFourIdlePortsOnLightGrey) {
    storeValue("SERIALCOMM/PORT", "7"); // the bootstrap ports do not follow it
    openWithBoards();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(field(i)->text(), QStringLiteral("COM %1 - ").arg(i + 1));
        EXPECT_EQ(field(i)->palette().color(QPalette::Base), QColor(192, 192, 192));
    }
}

TEST_F(BootstrapWindow, MenuEntryLoadsTheBoardsAndShowsTheirStates) {
    std::vector<uint8_t> image(64, 0x5A);
    const QString hexPath = dir.filePath("main.h86");
    { test::writeFile(hexPath, test::intelHex(image)); }
    storeValue("FIRMWARE/Filename", hexPath);
    storeValue("SERIALCOMM/PORT", "3");
    openWithBoards();
    for (size_t i = 0; i < 3; ++i) {
        startBootstrap(boards[i]); // the board on COM4 runs its firmware
    }
    // What the status bar says while the boards are awaited and loaded.
    QStringList states;
    QStringList lines;
    ports[0]->onWait = [&] {
        if (states.isEmpty() || states.last() != statusPanel(1)) {
            states << statusPanel(1);
        }
        if (lines.isEmpty() || lines.last() != statusPanel(2)) {
            lines << statusPanel(2);
        }
    };
    child<QAction>("mnuBootstrapDownload_AM29LV150")->trigger();

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The built-in loader: the status bar says that only a simulated board runs it.
    EXPECT_EQ(states, QStringList{"Bootstrap-Download läuft ... – Zweitlader nur für Simulation"});
    // All four ports wait for the first bytes; the silent board on COM4 drops out.
    EXPECT_EQ(lines, (QStringList{"COM1-4 56000,n,8,1", "COM1-3 56000,n,8,1"}));
    EXPECT_EQ(statusPanel(1), "fertig: 3 Platinen geladen – Zweitlader nur für Simulation");
    EXPECT_EQ(statusPanel(2), "COM1-3 56000,n,8,1");
    EXPECT_EQ(statusPanel(3), "3,2 s"); // COM4 silent until the time-out
    const std::array<const char*, 4> texts = {"COM 1 OK ", "COM 2 OK ", "COM 3 OK ", "COM 4 --- "};
    const std::array<QColor, 4> colours = {QColor(0, 255, 0), QColor(0, 255, 0), QColor(0, 255, 0),
                                           QColor(255, 192, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(field(i)->text(), QString::fromLatin1(texts[static_cast<size_t>(i)]));
        EXPECT_EQ(field(i)->palette().color(QPalette::Base), colours[static_cast<size_t>(i)]);
        EXPECT_EQ(ports[static_cast<size_t>(i)]->commPort(), i + 1);
    }
    EXPECT_EQ(boards[0].storedImage(), image);
    EXPECT_EQ(child<QLineEdit>("txtTerm")->text(), "# 5> :00000001FF");
}

TEST_F(BootstrapWindow, NoBoardInItsBootstrapModeIsAFailureInTheStatusBar) {
    std::vector<uint8_t> image(64, 0x5A);
    const QString hexPath = dir.filePath("main.h86");
    test::writeFile(hexPath, test::intelHex(image));
    storeValue("FIRMWARE/Filename", hexPath);
    openWithBoards(); // every board runs its firmware
    QStringList states;
    ports[0]->onWait = [&] { states << statusPanel(1); };
    child<QAction>("mnuBootstrapDownload_AM29LV150")->trigger();

    EXPECT_EQ(messages, QStringList{"No First Byte"});
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), "Bootstrap-Download läuft ... – Zweitlader nur für Simulation");
    // The message stays readable beside the note (the panel shows it whole).
    EXPECT_EQ(statusPanel(1), "Fehler: No First Byte – Zweitlader nur für Simulation");
    EXPECT_EQ(statusPanel(3), "3,0 s") << "the time-out of the wait for the first bytes";
}

TEST_F(BootstrapWindow, EmptyLoaderFileFromTheSettingsIsRefusedBeforeAnyPortOpens) {
    const QString loader = dir.filePath("loader.bin");
    test::writeFile(loader, QByteArray());
    openWithBoards();
    // Named in the file (by an editor, not this process) while the window runs: the next
    // download takes it.
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\n[BOOTSTRAP]\nSecondaryLoader=" + loader.toUtf8() + "\n");
    ini.close();
    child<QAction>("mnuBootstrapDownload_AM29LV150")->trigger();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(loader)) << messages[0].toStdString();
    for (sim::LoopbackPort* port : ports) {
        EXPECT_TRUE(port->opens().empty());
    }
    // A failure that ends the menu entry before the download is the entry's outcome.
    EXPECT_FALSE(window->lastOutcome().ok());
    EXPECT_EQ(window->lastOutcome().messages, messages);
    EXPECT_EQ(statusPanel(1), "Fehler: " + messages[0]);
    EXPECT_EQ(field(0)->text(), "COM 1 - ");

#ifndef _WIN32
    // A FIFO put in the file's place is not read (that would wait for ever): the settings
    // read last hold.
    messages.clear();
    ASSERT_TRUE(QFile::remove(iniPath()));
    const test::Fifo fifo(iniPath());
    child<QAction>("mnuBootstrapDownload_AM29LV150")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(loader)) << messages[0].toStdString();
    EXPECT_TRUE(fifo.standsAsItWas());
#endif
}

} // namespace
