// The window's half of the window tests under Wine (WindowUnderWineTest.cpp starts it under
// Wine and plays the boards): the real main window with the real serial port, its settings
// from the INI file KESTAVON_ACTOR_SETTINGS. It clicks each of KESTAVON_ACTOR_CLICKS (object
// names of menu entries and buttons, comma-separated) and prints what the user then sees:
// each message as "message: TEXT", then "term: " and the terminal line. With
// KESTAVON_ACTOR_CAPTIONS set it first prints each caption that is cut as "cut: ...", and how
// many it looked at as "captions: N", and before them the window's font as "font: FAMILY
// SIZE points". KESTAVON_ACTOR_FONT_FILE names a font file whose face the window then uses.
#include "Captions.h"
#include "Clock.h"
#include "DeviceSerialPort.h"
#include "frmKestavon.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <cstdio>
#include <gtest/gtest.h>

namespace kestavon {
namespace {

TEST(WindowActor, ClicksAsTold) {
    const QString ini = qEnvironmentVariable("KESTAVON_ACTOR_SETTINGS");
    ASSERT_FALSE(ini.isEmpty()) << "no KESTAVON_ACTOR_SETTINGS";
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings store(ini, QSettings::IniFormat);
    SystemClock clock;
    QStringList messages;
    frmKestavon window(store, clock, std::make_unique<DeviceSerialPort>(PortMap::load(store)));
    window.setMessageSink([&](const QString& text) { messages << text; });
    const QString fontFile = qEnvironmentVariable("KESTAVON_ACTOR_FONT_FILE");
    if (!fontFile.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        ASSERT_GE(id, 0) << "cannot load " << fontFile.toStdString();
        window.useFontFamilies(QFontDatabase::applicationFontFamilies(id));
    }
    window.Form_Load();
    window.show();

    if (qEnvironmentVariableIsSet("KESTAVON_ACTOR_CAPTIONS")) {
        std::printf("font: %s %g points\n", QFontInfo(window.font()).family().toUtf8().constData(),
                    window.font().pointSizeF());
        for (const QString& cut : test::cutCaptions(window)) {
            std::printf("cut: %s\n", cut.toUtf8().constData());
        }
        std::printf("captions: %d\n",
                    static_cast<int>(window.centralWidget()->findChildren<QLabel*>().size()));
    }
    for (const QString& name :
         qEnvironmentVariable("KESTAVON_ACTOR_CLICKS").split(',', Qt::SkipEmptyParts)) {
        if (auto* action = window.findChild<QAction*>(name)) {
            action->trigger();
        } else if (auto* button = window.findChild<QAbstractButton*>(name)) {
            button->click();
        } else {
            ADD_FAILURE() << "no " << name.toStdString() << " in the window";
        }
    }
    for (const QString& text : messages) {
        std::printf("message: %s\n", text.toUtf8().constData());
    }
    const auto* term = window.findChild<QLineEdit*>(QStringLiteral("txtTerm"));
    ASSERT_NE(term, nullptr);
    std::printf("term: %s\n", term->text().toUtf8().constData());
    // Out before the window and Qt go: under Wine a pipe's buffered output was lost once.
    std::fflush(stdout);
    window.close();
}

} // namespace
} // namespace kestavon
