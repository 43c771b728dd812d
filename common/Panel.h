// The main window as the operations see it: the setting fields they read when they need
// them, the shared display they write, and the error box. The window implements it with
// widgets; tests implement it with plain members.
#pragma once

#include <QString>

namespace kestavon {

// The setting text fields of the main window.
enum class Field {
    SerialComm_Port,
    SerialComm_Timeout,
    SerialComm_ZEKONo,
    Firmware_Update_FileName,
    FileSystem_Filename,
    Makro_Filename,
    DDCFiles_Pathname,
};
inline constexpr Field allFields[] = {
    Field::SerialComm_Port,          Field::SerialComm_Timeout,  Field::SerialComm_ZEKONo,
    Field::Firmware_Update_FileName, Field::FileSystem_Filename, Field::Makro_Filename,
    Field::DDCFiles_Pathname,
};

// The two check boxes of the main window.
enum class CheckBox {
    SerialComm_ParityNone,
    Firmware_UpdateperRemote,
};
inline constexpr CheckBox allCheckBoxes[] = {CheckBox::SerialComm_ParityNone,
                                             CheckBox::Firmware_UpdateperRemote};

// A colour: red, green and blue, 0 to 255 each.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The label that names a field on the window, for messages ("COM-Port").
QString fieldLabel(Field field);

class Panel {
public:
    virtual ~Panel() = default;

    virtual QString fieldText(Field field) const = 0;
    virtual void setFieldText(Field field, const QString& text) = 0;

    // 1 when ticked, 0 when not.
    virtual int checkState(CheckBox box) const = 0;

    // Index of the selected update baud rate option (0: 9600 ... 3: 115200), -1 for none.
    virtual int selectedBaudrate() const = 0;

    // Sets the text of txtTerm. The window may hold the paint back while an operation sends
    // (at most a fifth of a second) and shows what is left before a message and at the end.
    virtual void setTerm(const QString& text) = 0;

    // Firmware_Update_ProgressBar; a new value shows as txtTerm's text does.
    virtual void setProgressRange(float min, float max) = 0;
    virtual void setProgressValue(float value) = 0;

    // Modal message box titled "Fehler" with the text; returns when the user closed it.
    virtual void ShowErrMsg(const QString& text) = 0;

    // The bootstrap status field boot_status(index), index 0 to 3: sets its text and
    // background and repaints it at once; the second form repaints it as it stands.
    virtual void setBootStatus(int index, const QString& text, Rgb background) = 0;
    virtual void repaintBootStatus(int index) = 0;

    // Called again and again while an operation waits on a board: the window repaints and
    // answers the system, but takes no user input.
    virtual void stayResponsive() = 0;

    // Filesystem > "Schreibschutz aktiviert": whether it can be chosen and its check mark.
    virtual void setWriteProtectEntry(bool enabled, bool checked) = 0;

    // The caption of macro button btn_Macro(0) to btn_Macro(4).
    virtual void setMacroCaption(int buttonindex, const QString& caption) = 0;
};

// The file name in a file field; throws KestavonError naming the field when it holds none.
QString fileNameIn(const Panel& panel, Field field);

} // namespace kestavon
