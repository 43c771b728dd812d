// The main window as a user drives it, against zeko-sim over pseudo-terminals.
#include "DeviceSerialPort.h"
#include "SimProcess.h"
#include "frmKestavon.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestavon;

// Runs the window twice on one settings file against a simulated board 7. The first run queries
// the number with a double click, sends two keys and closes; the second, with a new store on the
// same file, must show what the first one left. The start lambda builds both windows the same way,
// with the message sink in place before Form_Load so that messages from loading are caught too.
TEST(WindowOverPty, KeysAndQueryReachTheBoardAndSettingsSurviveARestart) {
    test::SimProcess sim(ZEKO_SIM_PATH, {"--com", "2", "--device", "7"});
    QTemporaryDir dir;
    const QString ini = dir.filePath("Kestavon.conf");
    {
        QSettings seed(ini, QSettings::IniFormat);
        seed.setValue("PORTS/COM2", sim.ports().at(2));
        seed.setValue("SERIALCOMM/PORT", "2");
    }
    SystemClock clock;
    QStringList messages;
    auto start = [&](QSettings& store) {
        auto window = std::make_unique<frmKestavon>(
            store, clock, std::make_unique<DeviceSerialPort>(PortMap::load(store)));
        window->setMessageSink([&](const QString& text) { messages << text; });
        window->Form_Load();
        window->show();
        return window;
    };

    {
        QSettings store(ini, QSettings::IniFormat);
        auto window = start(store);
        auto* zekoNo = window->findChild<QLineEdit*>("SerialComm_ZEKONo");
        ASSERT_NE(zekoNo, nullptr);
        QTest::mouseDClick(zekoNo, Qt::LeftButton);
        EXPECT_EQ(zekoNo->text(), "7");

        QTest::mouseClick(window->findChild<QPushButton*>("btn_KeyUp"), Qt::LeftButton);
        EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 07 8B 20 00 00 B2 FF 00"));
        QTest::mouseClick(window->findChild<QPushButton*>("btn_KeyRight"), Qt::LeftButton);
        EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 07 B7 20 00 00 DE FF 00"));
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        window->close();
    }

    QSettings store(ini, QSettings::IniFormat);
    auto window = start(store);
    // The seeded file held the port but no device number, so the 7 can only come from what the
    // first run saved.
    EXPECT_EQ(window->fieldText(Field::SerialComm_ZEKONo), "7");
    EXPECT_EQ(window->fieldText(Field::SerialComm_Port), "2");
}
