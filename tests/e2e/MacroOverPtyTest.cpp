// A macro button clicked in the main window, against zeko-sim over a pseudo-terminal.
#include "DeviceSerialPort.h"
#include "SimProcess.h"
#include "TestFiles.h"
#include "frmKestavon.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestavon;

// Clicks a macro button in the real main window and follows the macro's two commands to a
// simulated board 7 on COM2. One settings file supplies the device path, the selected port and the
// macro script's name, so it is filled before the window is built.
TEST(MacroOverPty, AClickSendsTheMacroAndTheButtonMovesOnToTheNext) {
    test::SimProcess sim(ZEKO_SIM_PATH, {"--com", "2", "--device", "7"});
    QTemporaryDir dir;
    const QString script = dir.filePath("keys.ksm");
    {
        test::writeFile(script, "MAKRO1: <Menue auf>\r\n:7:0x208C:0\r\n:7:0x208D:0\r\n"
                                "MAKRO1: <zurueck>\r\n:7:0x208B:0\r\n");
    }
    const QString ini = dir.filePath("Kestavon.conf");
    {
        // The inner block destroys seed, which makes QSettings write its pending changes before
        // store opens the file.
        QSettings seed(ini, QSettings::IniFormat);
        seed.setValue("PORTS/COM2", sim.ports().at(2));
        seed.setValue("SERIALCOMM/PORT", "2");
        seed.setValue("MAKROS/Filename", script);
    }
    QSettings store(ini, QSettings::IniFormat);
    SystemClock clock;
    frmKestavon window(store, clock, std::make_unique<DeviceSerialPort>(PortMap::load(store)));
    QStringList messages;
    // Set before Form_Load so that messages raised while loading count too.
    window.setMessageSink([&](const QString& text) { messages << text; });
    window.Form_Load();
    window.show();

    auto* button = window.findChild<QPushButton*>("btn_Macro_0");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "MAKRO1: <Menue auf> #1");
    QTest::mouseClick(button, Qt::LeftButton);
    // Ok, then Down, each answered by the board.
    EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 07 8C 20 00 00 B3 FF 00"));
    EXPECT_TRUE(sim.waitForLine("COM2 PC>  AA 55 07 8D 20 00 00 B4 FF 00"));
    EXPECT_EQ(button->text(), "MAKRO1: <zurueck> #2");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The answer repeats the frame with FE in place of FF, so this line cannot be mistaken for the
    // one sent.
    EXPECT_TRUE(sim.waitForLine("AA 55 07 8D 20 00 00 B4 FE 00")) << "the board answered Down";
}
