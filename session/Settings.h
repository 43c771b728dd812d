// The main window's thirteen persistent settings, read from the per-user store at start-up
// and written back when the window closes, and the bootstrap's loader file, which no field
// shows. A plain value, so the conversion is testable without a window; the window copies it
// to and from its fields.
#pragma once

#include <QString>
#include <optional>

class QSettings;

namespace kestavon {

// The text of the four file fields on a first run: a folder, so the file choice starts in it
// and the show-file entries are enabled; on Windows the drive C: ("C:\\"), elsewhere the
// user's home folder with a "/" after it.
QString firstRunFolder();

struct Settings {
    QString port;     // SERIALCOMM/PORT       -> SerialComm_Port
    QString timeout;  // SERIALCOMM/TIMEOUT    -> SerialComm_Timeout
    QString zekoNo;   // SERIALCOMM/ZEKONO     -> SerialComm_ZEKONo
    int parityNone{}; // SERIALCOMM/PARITYNONE -> SerialComm_ParityNone, 0 or 1
    // FIRMWARE/Baudrate0..3 -> optBaudrate(0..3): index of the selected option, -1 for none.
    int baudrate{};
    QString firmwareFile;   // FIRMWARE/Filename        -> Firmware_Update_FileName
    int updatePerRemote{};  // FIRMWARE/UpdateperRemote -> Firmware_UpdateperRemote, 0 or 1
    QString fileSystemFile; // FILESYSTEM/Filename     -> FileSystem_Filename
    QString makroFile;      // MAKROS/Filename         -> Makro_Filename
    QString ddcPath;        // DVILVDS/Pathname        -> DDCFiles_Pathname
    // BOOTSTRAP/SecondaryLoader: the secondary loader's image file, empty for the built-in
    // one. No field shows it: it is the user's to write into the file, and save() leaves it
    // as the store has it.
    QString secondaryLoader;

    // The values of a first run, with nothing stored.
    static Settings defaults();

    // Reads every value; a value that is missing, or that does not convert, takes its own
    // default. Text fields take any stored text unchanged, the empty text included.
    static Settings load(QSettings& store);

    // Writes every value a field shows. Does not sync the store.
    void save(QSettings& store) const;
    // Stores the secondary loader's file alone (Bootstrap > Zweitlader wählen...): save()
    // leaves that row as the store has it.
    static void saveSecondaryLoader(QSettings& store, const QString& imageFile);

    bool operator==(const Settings&) const = default;
};

// The words for the baud-rate flags in the store.
inline const QString storedTrue = QStringLiteral("True");
inline const QString storedFalse = QStringLiteral("False");

// A stored flag: "true"/"false" in any letter case, or a decimal number (anything but 0 is
// true). Empty when the text is neither.
std::optional<bool> parseStoredFlag(const QString& text);

// A stored check-box state: the whole number 0 or 1. Empty for anything else.
std::optional<int> parseCheckState(const QString& text);

} // namespace kestavon
