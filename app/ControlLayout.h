// The main window's controls as the window's control table gives them: name, kind, caption
// or initial text, and place in twips from the top left corner of the client area (the
// option buttons' inside their frame). The window builds its controls from this table.
#pragma once

#include "UpdateProtocol.h"

#include <QFont>
#include <QStringList>
#include <array>
#include <string_view>

class QWidget;

namespace kestavon::layout {

enum class Kind {
    Frame,
    OptionButton, // in the frame above it in the table
    Label,
    TextField,
    CheckBox,
    ProgressBar, // minimum 0, maximum 100, value 0
    Button,
    StatusBar, // the window's own, along the bottom edge
};

struct Place {
    int left;
    int top;
    int width;
    int height;
    friend constexpr bool operator==(const Place&, const Place&) = default;
};

struct Control {
    const char* name; // an element of a control array as "optBaudrate_0"
    Kind kind;
    // UTF-8. The fields' "Text1" and "Text2" and the macro captions are what the window
    // shows before start-up replaces them.
    const char* caption;
    Place place;
    bool doubleClick = false; // a text field that starts a command when double-clicked
};

// The client area below the menu bar; the status bar is its bottom strip.
constexpr int clientWidth = 7665;
constexpr int clientHeight = 7305;

inline constexpr std::array<Control, 42> controls{{
    {"Firmware_Update_Baudrate", Kind::Frame, "&Update Baudrate", {240, 120, 4020, 810}},
    // The captions are the rates of the update's rate table.
    {"optBaudrate_0", Kind::OptionButton, update::rateOfOption(0).text, {120, 360, 735, 255}},
    {"optBaudrate_1", Kind::OptionButton, update::rateOfOption(1).text, {960, 360, 855, 255}},
    {"optBaudrate_2", Kind::OptionButton, update::rateOfOption(2).text, {1920, 360, 855, 255}},
    {"optBaudrate_3", Kind::OptionButton, update::rateOfOption(3).text, {2880, 360, 975, 255}},
    {"Label4", Kind::Label, "COM-Port", {4800, 240, 975, 255}},
    {"SerialComm_Port", Kind::TextField, "Text1", {5880, 240, 975, 285}},
    {"Label5", Kind::Label, "Timout (sec)", {4800, 600, 975, 255}},
    {"SerialComm_Timeout", Kind::TextField, "Text2", {5880, 600, 975, 285}},
    {"Label10", Kind::Label, "ZEKO Nr", {4800, 960, 975, 255}},
    {"SerialComm_ZEKONo", Kind::TextField, "Text1", {5880, 960, 975, 285}, true},
    {"P", Kind::Label, "Parity None", {4800, 1320, 975, 255}},
    // Too narrow for its own caption: the label to its left names it.
    {"SerialComm_ParityNone", Kind::CheckBox, "Check1", {5880, 1320, 255, 255}},
    {"Label7", Kind::Label, "Firmware Update startet automatisch", {240, 1080, 2775, 255}},
    {"Firmware_UpdateperRemote", Kind::CheckBox, "Check1", {3240, 1080, 255, 255}},
    {"Label1", Kind::Label, "Firmware Datei:", {240, 1560, 1215, 255}},
    {"Firmware_Update_FileName", Kind::TextField, "Text1", {1560, 1560, 5295, 285}, true},
    {"Label6", Kind::Label, "Filesystem Datei", {240, 1920, 1215, 255}},
    {"FileSystem_Filename", Kind::TextField, "Text1", {1560, 1920, 5295, 285}, true},
    {"Label8", Kind::Label, "Makro Datei", {240, 2280, 1215, 255}},
    {"Makro_Filename", Kind::TextField, "Text1", {1560, 2280, 5295, 285}, true},
    {"Label9", Kind::Label, "DDC Pfad", {240, 2640, 1215, 375}},
    {"DDCFiles_Pathname", Kind::TextField, "Text2", {1560, 2640, 5295, 285}, true},
    {"Label2", Kind::Label, "Gesendete Zeile:", {240, 3000, 1215, 255}},
    {"txtTerm", Kind::TextField, "", {1560, 3000, 5295, 285}},
    {"Label3", Kind::Label, "Fortschritt:", {240, 3360, 1215, 255}},
    {"Firmware_Update_ProgressBar", Kind::ProgressBar, "", {1560, 3360, 5295, 255}},
    {"boot_status_0", Kind::TextField, "Text1", {1560, 3720, 975, 285}},
    {"boot_status_1", Kind::TextField, "Text1", {3000, 3720, 975, 285}},
    {"boot_status_2", Kind::TextField, "Text1", {4440, 3720, 975, 285}},
    {"boot_status_3", Kind::TextField, "Text1", {5880, 3720, 975, 285}},
    {"btn_KeyUp", Kind::Button, "Up", {1560, 4440, 615, 615}},
    {"btn_KeyLeft", Kind::Button, "Left", {840, 5160, 615, 615}},
    {"btn_KeyOk", Kind::Button, "Ok", {1560, 5160, 615, 615}},
    {"btn_KeyRight", Kind::Button, "Right", {2280, 5160, 615, 615}},
    {"btn_KeyDown", Kind::Button, "Down", {1560, 5880, 615, 615}},
    {"btn_Macro_0", Kind::Button, "Makro1: <Leer>", {3360, 4320, 3495, 375}},
    {"btn_Macro_1", Kind::Button, "Makro2: <Leer>", {3360, 4800, 3495, 375}},
    {"btn_Macro_2", Kind::Button, "Makro1: <Leer>", {3360, 5280, 3495, 375}},
    {"btn_Macro_3", Kind::Button, "Makro1: <Leer>", {3360, 5760, 3495, 375}},
    {"btn_Macro_4", Kind::Button, "Makro1: <Leer>", {3360, 6240, 3495, 375}},
    // Its panels say what runs, how the last operation ended, its line and its time.
    {"sbrStatus", Kind::StatusBar, "", {0, 6990, 7665, 315}},
}};

// The row of `name`; a name the table does not hold does not compile where it is constant.
constexpr const Control& control(std::string_view name) {
    for (const Control& c : controls) {
        if (name == c.name) {
            return c;
        }
    }
    throw "no such control";
}

// The three panels of the status bar as designed, before start-up fills them.
struct StatusPanel {
    const char* text;
    const char* toolTip;
};
inline constexpr std::array<StatusPanel, 3> statusPanels{{
    {"Status:", "Zustand des Kommunikationsanschlusses"},
    {"Einstellungen:", "Einstellungen des Kommunikationsanschlusses"},
    {"", "Dauer der Verbindung"},
}};

// Makes every control of the table but the status bar as a child of `client`, named,
// captioned and placed (an option button in its frame); the window looks them up by name.
void buildControls(QWidget* client);

// The window's font: the first of `families` that is installed, at the largest size up to
// 8 points, upright or semi-condensed, at which every text that the controls of `client` show
// lies inside its control's place as the style lays out that control. A face in which they
// fit at no size down to 7 points gives way to the next, the last to the system's sans serif;
// where none fits, the first at 8 points. `client` is left with no font of its own.
QFont fittingFont(QWidget* client, const QStringList& families);

// Widens each caption (QLabel) of `client` whose text is wider than its place in the font in
// use, up to the control to its right: the last resort where even the smallest font does not
// fit.
void widenCutCaptions(QWidget* client);

} // namespace kestavon::layout
