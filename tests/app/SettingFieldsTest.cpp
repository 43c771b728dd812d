// The command link's setting fields in the window: each takes one range and a message names
// it; and the keyboard in the "Update Baudrate" group.
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace kestavon::test {
namespace {

using SettingFields = WindowFixture;

// Every row takes a value at a limit or just past it, so a limit moved by one fails a row: for the
// "ZEKO Nr" field 255 and 0 pass, 256 and -1 are refused.
TEST_F(SettingFields, EachFieldNamesTheOneRangeThatWorks) {
    struct Case {
        const char* field;
        const char* text;
        const char* message; // "" for none
    };
    // 99999999999 does not fit in 32 bits; the message must still quote it as typed, neither
    // wrapped nor cut.
    const Case cases[] = {
        {"SerialComm_ZEKONo", "40000",
         "Das Feld \"ZEKO Nr\" enthält 40000; erlaubt sind ganze Zahlen von 0 bis 255."},
        {"SerialComm_ZEKONo", "256",
         "Das Feld \"ZEKO Nr\" enthält 256; erlaubt sind ganze Zahlen von 0 bis 255."},
        {"SerialComm_ZEKONo", "-1",
         "Das Feld \"ZEKO Nr\" enthält -1; erlaubt sind ganze Zahlen von 0 bis 255."},
        {"SerialComm_ZEKONo", "255", ""},
        {"SerialComm_ZEKONo", "0", ""},
        {"SerialComm_Timeout", "99999999999",
         "Das Feld \"Timout (sec)\" enthält 99999999999; erlaubt sind ganze Zahlen von 1 bis "
         "3600."},
        {"SerialComm_Timeout", "0",
         "Das Feld \"Timout (sec)\" enthält 0; erlaubt sind ganze Zahlen von 1 bis 3600."},
        {"SerialComm_Timeout", "1", ""},
        {"SerialComm_Port", "256",
         "Das Feld \"COM-Port\" enthält 256; erlaubt sind ganze Zahlen von 1 bis 255."},
        {"SerialComm_Port", "0",
         "Das Feld \"COM-Port\" enthält 0; erlaubt sind ganze Zahlen von 1 bis 255."},
        {"SerialComm_Port", "255", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        openWindow();
        child<QLineEdit>(c.field)->setText(c.text);
        // The click starts an operation that reads the fields. The fixture's port has no board, so
        // a row without a message shows only that the value was accepted, not that a key was
        // answered.
        QTest::mouseClick(child<QPushButton>("btn_KeyUp"), Qt::LeftButton);
        if (*c.message == '\0') {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        } else {
            // Comparing the whole list also fails when a second message follows the first.
            EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(statusPanel(1), "Fehler: " + QString::fromUtf8(c.message));
        }
        // The list belongs to the fixture and outlives the window that openWindow replaces;
        // uncleared, a refused row's message would fail the next row.
        messages.clear();
    }
}

class BaudrateKeys : public WindowFixture {
protected:
    // The window with 19200 selected, active, the focus on `name`.
    void openWith19200(const char* name) {
        // Form_Load runs inside openWindow, so the selection has to be stored before that call.
        storeValue("FIRMWARE/Baudrate0", "False");
        storeValue("FIRMWARE/Baudrate1", "True");
        openWindow();
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and key() would have no
        // target. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        child<QWidget>(name)->setFocus(Qt::OtherFocusReason);
    }
    QString focused() const {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w->objectName() : QString();
    }
    // The focus is looked up anew for each key, so successive calls follow it from widget to
    // widget.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k), modifiers);
    }
};

TEST_F(BaudrateKeys, FocusEnteringTheGroupLandsOnTheSelectedRate) {
    // The group is entered backwards, forwards and by its Alt+U shortcut; none may land on the
    // first or last button instead of the selected one.
    const struct {
        const char* from;
        int key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {
        {"SerialComm_Port", Qt::Key_Tab, Qt::ShiftModifier},
        {"btn_Macro_4", Qt::Key_Tab, Qt::NoModifier},
        {"txtTerm", Qt::Key_U, Qt::AltModifier},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.from);
        openWith19200(way.from);
        key(way.key, way.modifiers);
        EXPECT_EQ(focused(), "optBaudrate_1");
    }
}

TEST_F(BaudrateKeys, TheArrowsSelectAndTheGroupRemembersTheSelection) {
    openWith19200("SerialComm_Port");
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "optBaudrate_2");
    EXPECT_EQ(window->selectedBaudrate(), 2);
    // From 2 the selection goes to 3, then back over 2 to 1.
    key(Qt::Key_Right);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(window->selectedBaudrate(), 1);
    EXPECT_EQ(focused(), "optBaudrate_1");

    // A click elsewhere in the group, then away and back with the keyboard.
    QTest::mouseClick(child<QRadioButton>("optBaudrate_3"), Qt::LeftButton);
    // Focus must leave the group first, or Alt+U would not show that entering finds button 3.
    child<QWidget>("txtTerm")->setFocus(Qt::OtherFocusReason);
    key(Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(focused(), "optBaudrate_3");
    key(Qt::Key_Tab);
    // The prefix "optBaudrate_" is 12 characters long, so a Tab to any other rate button fails
    // here.
    EXPECT_NE(focused().left(12), "optBaudrate_") << "one stop for the whole group";
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "optBaudrate_3");
}

} // namespace
} // namespace kestavon::test
