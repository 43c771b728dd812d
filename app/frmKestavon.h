// The main window: every setting field, the remote keys, the macro buttons, the shared
// display and the menus. It owns the command link and is the Panel the operations see.
#pragma once

#include "BootGroup.h"
#include "CommLink.h"
#include "FileChoice.h"
#include "InputBlocker.h"
#include "MakroButtons.h"
#include "PaintThrottle.h"
#include "Panel.h"
#include "Settings.h"
#include "StatusPanels.h"
#include "StatusReport.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSettings;

namespace kestavon {

class Clock;
class DblClickLineEdit;
class SerialPort;

class frmKestavon : public QMainWindow, public Panel {
    Q_OBJECT

public:
    // Shows one error text to the user and returns when the user has read it.
    using MessageSink = std::function<void(const QString& text)>;
    // Opens a file in a program that shows it, without waiting; false when none could be
    // started.
    using FileOpener = std::function<bool(const QString& path)>;

    // The window reads its settings from `store` at start-up (Form_Load) and writes them
    // there when it closes; `store` and `clock` must outlive the window.
    // `bootPorts` makes the bootstrap ports of COM2 to COM4: the factory that made
    // `serialcomm` (session's devicePorts); by default device ports through the port map of
    // `store`.
    frmKestavon(QSettings& store, Clock& clock, std::unique_ptr<SerialPort> serialcomm,
                QWidget* parent = nullptr, const BootGroup::PortFactory& bootPorts = {});
    ~frmKestavon() override;

    // Tells the window, before Form_Load, that the file of its store was not read (`why`
    // says so, naming it; see openSettingsStore): the window shows that at start-up, runs
    // with the defaults and writes nothing back when it closes, so the file stays as it is.
    void settingsFileRefused(const QString& why) { settingsRefusal_ = why; }

    // Start-up, before the window is first shown: settings into the fields, then the
    // start-up steps whose failures are ignored (terminal field, title, centring, menus).
    void Form_Load();

    void aSettings_Load();
    void aSettings_Save();
    void Init_Application();

    // Enables each show-file menu entry exactly when its file-name field is not empty.
    void EnableMenuItems();

    // Open the firmware, file-system and macro file in the program that shows text files.
    void aFirmware_ShowFile();
    void aFileSystem_ShowFile();
    void aMakro_ShowFile();

    // The four file choices through Dlg_Firmware_File: a cancel keeps the field; then the
    // show-file entries, the macro buttons and the write-protect entry follow the fields, and
    // the DDC field is cut to its folder.
    void aFirmware_Filename();
    // Bootstrap > Zweitlader wählen...: the secondary loader's image file.
    void aBootstrap_SecondaryLoader();
    void aFileSystem_Filename();
    void aMakro_Filename();
    void aDVILVDS_Pathname();
    // Replaces the open-file dialog (tests put a scripted one here).
    void setFileDialog(std::unique_ptr<FileDialog> dialog) {
        Dlg_Firmware_File = std::move(dialog);
    }

    // Help > Info...: the Info dialog, modal over the window.
    void showInfo();

    // The window's setting fields as settings, and back.
    Settings settingsFromWindow() const;
    void settingsToWindow(const Settings& settings);

    // Runs one event handler: user input is held back until it ends, and any failure that
    // leaves it is shown with ShowErrMsg, so no failure ends the program.
    void runEvent(const std::function<void()>& handler);
    // Runs an operation as an event handler and keeps what it did; the status bar says that
    // `job` runs, then how it ended, on which port and line, and how long it took. A failure
    // that leaves the operation is kept as its message.
    void runOperation(Job job, const std::function<Outcome()>& operation);

    // Replace the message box and the file opener (tests put recorders here).
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    void setFileOpener(FileOpener opener) { fileOpener_ = std::move(opener); }

    CommLink& link() { return link_; }
    MacroCounters& macroCounters() { return macroCounters_; }
    // What the operation the user started last did (empty before the first).
    const Outcome& lastOutcome() const { return lastOutcome_; }

    // Bootstrap > Download AM29LV150: the secondary loader (the file the settings name under
    // BOOTSTRAP/SecondaryLoader, else the built-in image), then the download.
    Outcome mnuBootstrapDownload_AM29LV150_Click();
    InputBlocker& inputBlocker() { return blocker_; }

    // The window's font: the first installed of `families`, as large as lets every caption
    // fit its control's place (layout::fittingFont). The window starts with its own list.
    void useFontFamilies(const QStringList& families);

    // Twips to pixels at the screen's logical resolution.
    int twipsToPixelsX(int twips) const;
    int twipsToPixelsY(int twips) const;

    // Panel
    QString fieldText(Field field) const override;
    void setFieldText(Field field, const QString& text) override;
    int checkState(CheckBox box) const override;
    int selectedBaudrate() const override;
    void setTerm(const QString& text) override;
    void setProgressRange(float min, float max) override;
    void setProgressValue(float value) override;
    void ShowErrMsg(const QString& text) override;
    void stayResponsive() override;
    void setWriteProtectEntry(bool enabled, bool checked) override;
    void setMacroCaption(int buttonindex, const QString& caption) override;
    void setBootStatus(int index, const QString& text, Rgb background) override;
    void repaintBootStatus(int index) override;

    // The application title set at start-up: the name the system lists the program under.
    static const QString applicationTitle;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildStatusBar();
    // While an operation runs: the ports it has open and their line in the second panel.
    void noteLineInUse();
    // Outside an operation: the port and line the command link's fields give.
    void showFieldsLine();
    void connectEvents();
    QLineEdit* field(Field field) const;
    QCheckBox* checkBox(CheckBox box) const;
    void setBaudrateSelection(int index);
    // Only the selected rate (the first, while none is) is a stop of Tab and Shift+Tab, and
    // Alt+U lands there: the arrow keys then move the selection, as in any option group.
    void followBaudrateSelection();
    void centreOnScreen();
    void showFile(const QString& path);
    // Shows what the operation set in txtTerm and the progress bar, when the throttle says
    // it is time at `moment`.
    void showDisplay(PaintThrottle::Moment moment);
    // Paints what changes have marked for painting, now.
    void paintPending();
    QAction* addEntry(QMenu* menu, const char* name, const QString& caption);
    // The write-protect entry shows the state of the file in FileSystem_Filename, without
    // changing it: aFileSystem_ProtectFile with loadonly. Called at start-up and after the
    // file-system file has been chosen.
    void refreshWriteProtectEntry();
    // GetComDlgFilename with the window's dialog, which takes input meanwhile.
    QString chooseFile(const QString& filter, const QString& startname);

    QSettings& store_;
    Clock& clock_;
    QString settingsRefusal_;
    InputBlocker blocker_;
    // txtTerm and the progress bar as the operation last set them, not yet shown.
    PaintThrottle paintThrottle_;
    CommLink link_;
    BootGroup bootGroup_;
    MacroCounters macroCounters_;
    Outcome lastOutcome_;
    // The operation under way, and whether it has had a port open (noteLineInUse).
    std::optional<Job> runningJob_;
    bool boardReached_ = false;
    // The time its message boxes were open: the user's, not the operation's.
    double messageSeconds_ = 0.0;
    // The ports and line the second panel shows while an operation runs.
    std::vector<int> lineComs_;
    LineSettings lineSettings_;
    MessageSink messageSink_;
    FileOpener fileOpener_;
    std::unique_ptr<FileDialog> Dlg_Firmware_File;

    QGroupBox* Firmware_Update_Baudrate = nullptr;
    std::array<QRadioButton*, 4> optBaudrate{};
    QButtonGroup* baudrateGroup_ = nullptr;
    QLineEdit* SerialComm_Port = nullptr;
    QLineEdit* SerialComm_Timeout = nullptr;
    DblClickLineEdit* SerialComm_ZEKONo = nullptr;
    QCheckBox* SerialComm_ParityNone = nullptr;
    QCheckBox* Firmware_UpdateperRemote = nullptr;
    DblClickLineEdit* Firmware_Update_FileName = nullptr;
    DblClickLineEdit* FileSystem_Filename = nullptr;
    DblClickLineEdit* Makro_Filename = nullptr;
    DblClickLineEdit* DDCFiles_Pathname = nullptr;
    QLineEdit* txtTerm = nullptr;
    QProgressBar* Firmware_Update_ProgressBar = nullptr;
    std::array<QLineEdit*, 4> boot_status{};
    QPushButton* btn_KeyUp = nullptr;
    QPushButton* btn_KeyLeft = nullptr;
    QPushButton* btn_KeyOk = nullptr;
    QPushButton* btn_KeyRight = nullptr;
    QPushButton* btn_KeyDown = nullptr;
    std::array<QPushButton*, 5> btn_Macro{};
    StatusPanels* statusPanels_ = nullptr; // sbrStatus, owned by the status bar

    QAction* mnuFileExit = nullptr;
    QAction* mnuFirmware_Filename = nullptr;
    QAction* mnuBootstrapSecondaryLoader = nullptr;
    QAction* mnuFirmware_ShowFile = nullptr;
    QAction* mnuFirmware_Update = nullptr;
    QAction* mnuFileSystem_Filename = nullptr;
    QAction* mnuFileSystem_ShowFile = nullptr;
    QAction* mnuFileSystem_WriteProtect = nullptr;
    QAction* mnuFileSystem_Upload = nullptr;
    QAction* mnuFileSystem_Download = nullptr;
    QAction* mnuFilesystem_Erase = nullptr;
    QAction* mnuFileSystem_DDCDownload = nullptr;
    QAction* mnuMakro_Filename = nullptr;
    QAction* mnuMakro_ShowFile = nullptr;
    QAction* mnuDVILVDS_Path = nullptr;
    QAction* mnuDVILVDS_Download = nullptr;
    QAction* mnuDVILVDS_Infos = nullptr;
    QAction* mnuBootstrapDownload_AM29LV150 = nullptr;
    QAction* mnuInfo = nullptr;
};

} // namespace kestavon
