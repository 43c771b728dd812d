#include "frmKestavon.h"

#include "BootstrapDownload.h"
#include "ControlLayout.h"
#include "DblClickLineEdit.h"
#include "DdcDownload.h"
#include "Desktop.h"
#include "DviLvdsDownload.h"
#include "FileAccess.h"
#include "FileName.h"
#include "FileSystem.h"
#include "FirmwareUpdate.h"
#include "FrameCacheStyle.h"
#include "FrontEnd.h"
#include "KestavonError.h"
#include "LinkFields.h"
#include "MakroButtons.h"
#include "PortMap.h"
#include "RemoteKeys.h"
#include "SerialPort.h"
#include "ShownText.h"
#include "Twips.h"
#include "frmInfo.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>

namespace kestavon {

namespace {

// The status bar is the bottom strip of the client area.
constexpr layout::Place statusBarPlace = layout::control("sbrStatus").place;

// The system colour of active window borders in the classic Windows scheme.
const QColor activeBorderColour(0xD4, 0xD0, 0xC8);
const QColor termTextColour(0, 0, 255);

// The faces of the window's font, the first installed counts: the places were made for the
// first; the others are its stand-ins on Windows and on Linux (fonts-liberation), else the
// system's sans serif (DejaVu Sans on Debian). ControlLayout sizes it to the places.
const QStringList windowFontFamilies = {
    QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica")};

// A single-precision value of the progress bar as the bar's whole number.
int progressInt(float value) {
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(static_cast<double>(value), lo, hi)));
}

// Room left and right of a status panel's longest text.
constexpr int statusTextPadding = 60;
// The second panel when the port field holds no COM port number.

// The text of the failure that an event handler let out; call inside a catch block.
QString currentFailureText() {
    try {
        throw;
    } catch (const KestavonError& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Für diesen Befehl reicht der Arbeitsspeicher nicht. Er wurde "
                              "abgebrochen.");
    } catch (const std::exception& e) {
        return QStringLiteral("Unerwarteter Fehler: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("Unerwarteter Fehler.");
    }
}

// Runs one start-up step; a step that fails is left and the next one runs.
template <typename Step> void ignoringErrors(Step step) {
    try {
        step();
    } catch (...) {
    }
}

} // namespace

const QString frmKestavon::applicationTitle = QStringLiteral("Kestavon");

frmKestavon::frmKestavon(QSettings& store, Clock& clock, std::unique_ptr<SerialPort> serialcomm,
                         QWidget* parent, const BootGroup::PortFactory& bootPorts)
    : QMainWindow(parent), store_(store), clock_(clock), blocker_(this), paintThrottle_(clock),
      link_(*this, clock, std::move(serialcomm)),
      bootGroup_(link_, bootPorts ? bootPorts : devicePorts(PortMap::reader(store))),
      messageSink_([this](const QString& text) { makeErrorBox(text, this)->exec(); }),
      fileOpener_(&openWithDefaultProgram),
      Dlg_Firmware_File(std::make_unique<QtFileDialog>(this)) {
    setObjectName(QStringLiteral("frmKestavon"));
    setWindowTitle(QStringLiteral("Kestavon"));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, activeBorderColour);
    pal.setColor(QPalette::Button, activeBorderColour);
    setPalette(pal);
    setAutoFillBackground(true);

    buildControls();
    useFontFamilies(windowFontFamilies);
    buildMenus();
    buildStatusBar();
    connectEvents();

    const int menuHeight = std::max(menuBar()->heightForWidth(twipsToPixelsX(layout::clientWidth)),
                                    menuBar()->sizeHint().height());
    setFixedSize(twipsToPixelsX(layout::clientWidth),
                 menuHeight + twipsToPixelsY(layout::clientHeight));
}

frmKestavon::~frmKestavon() = default;

int frmKestavon::twipsToPixelsX(int twips) const {
    return kestavon::twipsToPixelsX(*this, twips);
}

int frmKestavon::twipsToPixelsY(int twips) const {
    return kestavon::twipsToPixelsY(*this, twips);
}

void frmKestavon::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixelsX(layout::clientWidth), twipsToPixelsY(statusBarPlace.top));
    setCentralWidget(client);
    layout::buildControls(client);
    const auto control = [client]<typename T>(T*& member, const QString& name) {
        member = client->findChild<T*>(name);
        if (member == nullptr) {
            qFatal("The window's layout has no %s.", qPrintable(name));
        }
    };

    control(Firmware_Update_Baudrate, QStringLiteral("Firmware_Update_Baudrate"));
    baudrateGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        control(optBaudrate[i], QStringLiteral("optBaudrate_%1").arg(i));
        baudrateGroup_->addButton(optBaudrate[i], i);
    }
    connect(baudrateGroup_, &QButtonGroup::idToggled, this, [this] { followBaudrateSelection(); });
    followBaudrateSelection();
    // Alt+U: the selected rate, not the button the frame last had the focus on.
    Firmware_Update_Baudrate->installEventFilter(this);
    control(SerialComm_Port, QStringLiteral("SerialComm_Port"));
    control(SerialComm_Timeout, QStringLiteral("SerialComm_Timeout"));
    control(SerialComm_ZEKONo, QStringLiteral("SerialComm_ZEKONo"));
    control(SerialComm_ParityNone, QStringLiteral("SerialComm_ParityNone"));
    control(Firmware_UpdateperRemote, QStringLiteral("Firmware_UpdateperRemote"));
    control(Firmware_Update_FileName, QStringLiteral("Firmware_Update_FileName"));
    control(FileSystem_Filename, QStringLiteral("FileSystem_Filename"));
    control(Makro_Filename, QStringLiteral("Makro_Filename"));
    control(DDCFiles_Pathname, QStringLiteral("DDCFiles_Pathname"));
    control(txtTerm, QStringLiteral("txtTerm"));
    control(Firmware_Update_ProgressBar, QStringLiteral("Firmware_Update_ProgressBar"));
    FrameCacheStyle::applyTo({txtTerm, Firmware_Update_ProgressBar});
    for (int i = 0; i < 4; ++i) {
        control(boot_status[i], QStringLiteral("boot_status_%1").arg(i));
    }
    control(btn_KeyUp, QStringLiteral("btn_KeyUp"));
    control(btn_KeyLeft, QStringLiteral("btn_KeyLeft"));
    control(btn_KeyOk, QStringLiteral("btn_KeyOk"));
    control(btn_KeyRight, QStringLiteral("btn_KeyRight"));
    control(btn_KeyDown, QStringLiteral("btn_KeyDown"));
    for (int i = 0; i < 5; ++i) {
        control(btn_Macro[i], QStringLiteral("btn_Macro_%1").arg(i));
    }
}

QAction* frmKestavon::addEntry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void frmKestavon::buildMenus() {
    auto menu = [&](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto separator = [&](QMenu* m, const char* name) {
        m->addSeparator()->setObjectName(QLatin1String(name));
    };

    QMenu* mnuFile = menu("mnuFile", QStringLiteral("&Datei"));
    mnuFileExit = addEntry(mnuFile, "mnuFileExit", QStringLiteral("&Beenden"));

    QMenu* mnuFirmware = menu("mnuFirmware", QStringLiteral("&Firmware"));
    mnuFirmware_Filename =
        addEntry(mnuFirmware, "mnuFirmware_Filename", QStringLiteral("&Datei..."));
    mnuFirmware_ShowFile =
        addEntry(mnuFirmware, "mnuFirmware_ShowFile", QStringLiteral("&Zeige Datei..."));
    separator(mnuFirmware, "fw1");
    mnuFirmware_Update = addEntry(mnuFirmware, "mnuFirmware_Update", QStringLiteral("&Update"));

    QMenu* mnuFileSystem = menu("mnuFileSystem", QStringLiteral("F&ilesystem"));
    mnuFileSystem_Filename =
        addEntry(mnuFileSystem, "mnuFileSystem_Filename", QStringLiteral("&Datei..."));
    mnuFileSystem_ShowFile =
        addEntry(mnuFileSystem, "mnuFileSystem_ShowFile", QStringLiteral("&Zeige Datei..."));
    mnuFileSystem_WriteProtect = addEntry(mnuFileSystem, "mnuFileSystem_WriteProtect",
                                          QStringLiteral("&Schreibschutz aktiviert"));
    mnuFileSystem_WriteProtect->setCheckable(true);
    separator(mnuFileSystem, "t1");
    mnuFileSystem_Upload =
        addEntry(mnuFileSystem, "mnuFileSystem_Upload", QStringLiteral("&Upload (zum PC)"));
    mnuFileSystem_Download =
        addEntry(mnuFileSystem, "mnuFileSystem_Download", QStringLiteral("D&ownload (zur ZEKO)"));
    separator(mnuFileSystem, "t2");
    mnuFilesystem_Erase = addEntry(mnuFileSystem, "mnuFilesystem_Erase", QStringLiteral("&Erase"));
    separator(mnuFileSystem, "t3");
    mnuFileSystem_DDCDownload =
        addEntry(mnuFileSystem, "mnuFileSystem_DDCDownload", QStringLiteral("&DDC Download"));

    QMenu* mnuMakro = menu("mnuMakro", QStringLiteral("&Makros"));
    mnuMakro_Filename = addEntry(mnuMakro, "mnuMakro_Filename", QStringLiteral("&Datei..."));
    mnuMakro_ShowFile = addEntry(mnuMakro, "mnuMakro_ShowFile", QStringLiteral("&Zeige Datei"));

    QMenu* mnuDVILVDS = menu("mnuDVILVDS", QStringLiteral("d&viLVDS/TTL"));
    mnuDVILVDS_Path = addEntry(mnuDVILVDS, "mnuDVILVDS_Path", QStringLiteral("DDC File &Pfad"));
    separator(mnuDVILVDS, "mnuDVILVDS_t4");
    mnuDVILVDS_Download = addEntry(mnuDVILVDS, "mnuDVILVDS_Download", QStringLiteral("&Download"));
    separator(mnuDVILVDS, "mnuDVILVDS_t5");
    mnuDVILVDS_Infos = addEntry(mnuDVILVDS, "mnuDVILVDS_Infos", QStringLiteral("Upload Infos"));

    QMenu* mnuBootstrap = menu("mnuBootstrap", QStringLiteral("&Bootstrap"));
    mnuBootstrapDownload_AM29LV150 = addEntry(mnuBootstrap, "mnuBootstrapDownload_AM29LV150",
                                              QStringLiteral("&Download AM29LV150"));
    separator(mnuBootstrap, "mnuBootstrap_t1");
    mnuBootstrapSecondaryLoader = addEntry(mnuBootstrap, "mnuBootstrapSecondaryLoader",
                                           QStringLiteral("&Zweitlader wählen..."));

    QMenu* mnuCall = menu("mnuCall", QStringLiteral("&Hilfe"));
    mnuInfo = addEntry(mnuCall, "mnuInfo", QStringLiteral("Info..."));
}

void frmKestavon::buildStatusBar() {
    statusPanels_ = new StatusPanels(statusBar(), twipsToPixelsY(statusBarPlace.height),
                                     twipsToPixelsX(statusTextPadding));
}

void frmKestavon::useFontFamilies(const QStringList& families) {
    setFont(layout::fittingFont(centralWidget(), families));
    layout::widenCutCaptions(centralWidget());
    if (statusPanels_ != nullptr) {
        statusPanels_->fit();
    }
}

bool frmKestavon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Firmware_Update_Baudrate && event->type() == QEvent::Shortcut) {
        // Qt's frame goes to the button it last had the focus on, not the selected one.
        optBaudrate[static_cast<size_t>(std::max(baudrateGroup_->checkedId(), 0))]->setFocus(
            Qt::ShortcutFocusReason);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmKestavon::showFieldsLine() {
    if (runningJob_) {
        return;
    }
    QString text = StatusPanels::invalidPortText;
    try {
        text = lineText({portField(*this)},
                        commandLinkSettings(checkState(CheckBox::SerialComm_ParityNone)));
    } catch (const KestavonError&) {
    }
    statusPanels_->showLine(text);
}

void frmKestavon::noteLineInUse() {
    if (!runningJob_) {
        return;
    }
    std::vector<int> coms;
    LineSettings settings;
    const auto look = [&](SerialPort& port) {
        if (port.isOpen()) {
            if (coms.empty()) {
                settings = port.settings();
            }
            coms.push_back(port.commPort());
        }
    };
    if (*runningJob_ == Job::Bootstrap) {
        for (int k = 1; k <= BootGroup::slotCount; ++k) {
            look(bootGroup_.port(k));
        }
    } else {
        look(link_.Serialcomm());
    }
    if (coms.empty()) {
        return;
    }
    boardReached_ = true;
    if (coms == lineComs_ && settings == lineSettings_) {
        return; // an update asks for every line it sends
    }
    lineComs_ = coms;
    lineSettings_ = settings;
    std::sort(coms.begin(), coms.end());
    statusPanels_->showLine(lineText(coms, settings.toString()));
    paintPending();
}

void frmKestavon::connectEvents() {
    connect(mnuFileExit, &QAction::triggered, this, [this] { runEvent([this] { close(); }); });
    connect(mnuFirmware_ShowFile, &QAction::triggered, this,
            [this] { runEvent([this] { aFirmware_ShowFile(); }); });
    connect(mnuFirmware_Update, &QAction::triggered, this,
            [this] { runOperation(Job::Update, [this] { return aFirmware_Update(link_); }); });
    connect(mnuFileSystem_ShowFile, &QAction::triggered, this,
            [this] { runEvent([this] { aFileSystem_ShowFile(); }); });
    connect(mnuMakro_ShowFile, &QAction::triggered, this,
            [this] { runEvent([this] { aMakro_ShowFile(); }); });
    connect(mnuFileSystem_WriteProtect, &QAction::triggered, this, [this] {
        runOperation(Job::WriteProtect, [this] { return aFileSystem_ProtectFile(*this, false); });
    });
    // An upload may create the file: its write-protect entry follows at once, as it does when
    // the user types another file name.
    connect(mnuFileSystem_Upload, &QAction::triggered, this, [this] {
        runOperation(Job::Upload, [this] {
            Outcome outcome = aFileSystem_Upload(link_);
            refreshWriteProtectEntry();
            return outcome;
        });
    });
    // Not an operation: the field is left by a click whose release may be queued already, and
    // an operation's end would swallow it. The look at the file talks to no board and fails
    // silently.
    connect(FileSystem_Filename, &QLineEdit::editingFinished, this,
            [this] { ignoringErrors([this] { refreshWriteProtectEntry(); }); });
    connect(mnuFileSystem_Download, &QAction::triggered, this, [this] {
        runOperation(Job::Download, [this] { return aFileSystem_Download(link_); });
    });
    connect(mnuFilesystem_Erase, &QAction::triggered, this,
            [this] { runOperation(Job::Erase, [this] { return aFileSystem_Erase(link_); }); });
    // "Upload Infos" has no action.
    connect(mnuFileSystem_DDCDownload, &QAction::triggered, this, [this] {
        runOperation(Job::DdcDownload, [this] { return aFileSystem_DDCDownload(link_); });
    });
    connect(mnuDVILVDS_Download, &QAction::triggered, this, [this] {
        runOperation(Job::DviLvdsDownload, [this] { return aDVILVDS_Download(link_); });
    });
    connect(mnuBootstrapDownload_AM29LV150, &QAction::triggered, this, [this] {
        runOperation(Job::Bootstrap, [this] { return mnuBootstrapDownload_AM29LV150_Click(); });
    });

    const std::array<std::pair<QPushButton*, uint16_t>, 5> keys{{{btn_KeyUp, cmdKeyUp},
                                                                 {btn_KeyOk, cmdKeyOk},
                                                                 {btn_KeyDown, cmdKeyDown},
                                                                 {btn_KeyLeft, cmdKeyLeft},
                                                                 {btn_KeyRight, cmdKeyRight}}};
    for (const auto& [button, code] : keys) {
        connect(button, &QPushButton::clicked, this, [this, code = code] {
            runOperation(Job::Key, [this, code] { return keyCommand(link_, code); });
        });
    }
    connect(SerialComm_ZEKONo, &DblClickLineEdit::doubleClicked, this, [this] {
        runOperation(Job::Query, [this] { return aSerialComm_QueryZEKONo(link_); });
    });

    // Macro buttons, file choices (menu entry or double click on the field), Info dialog.
    for (int16_t k = 0; k < macroButtonCount; ++k) {
        connect(btn_Macro[k], &QPushButton::clicked, this, [this, k] {
            runOperation(Job::Macro,
                         [this, k] { return btn_Macro_Click(link_, macroCounters_, k); });
        });
    }
    const std::array<std::tuple<QAction*, DblClickLineEdit*, void (frmKestavon::*)()>, 4> choices{
        {{mnuFirmware_Filename, Firmware_Update_FileName, &frmKestavon::aFirmware_Filename},
         {mnuFileSystem_Filename, FileSystem_Filename, &frmKestavon::aFileSystem_Filename},
         {mnuMakro_Filename, Makro_Filename, &frmKestavon::aMakro_Filename},
         {mnuDVILVDS_Path, DDCFiles_Pathname, &frmKestavon::aDVILVDS_Pathname}}};
    for (const auto& [entry, pathField, choice] : choices) {
        const auto run = [this, choice = choice] {
            runEvent([this, choice] { (this->*choice)(); });
        };
        connect(entry, &QAction::triggered, this, run);
        connect(pathField, &DblClickLineEdit::doubleClicked, this, run);
    }
    connect(mnuBootstrapSecondaryLoader, &QAction::triggered, this,
            [this] { runEvent([this] { aBootstrap_SecondaryLoader(); }); });
    connect(mnuInfo, &QAction::triggered, this, [this] { runEvent([this] { showInfo(); }); });
    // Outside an operation the second panel shows the line the next command would use.
    connect(SerialComm_Port, &QLineEdit::textChanged, this, [this] { showFieldsLine(); });
    connect(SerialComm_ParityNone, &QCheckBox::toggled, this, [this] { showFieldsLine(); });
    // A path field is narrower than most paths: its tool tip shows the whole path, a byte of
    // it that is no UTF-8 as "\xE4" (the field keeps the byte itself).
    for (QLineEdit* pathField :
         {static_cast<QLineEdit*>(Firmware_Update_FileName),
          static_cast<QLineEdit*>(FileSystem_Filename), static_cast<QLineEdit*>(Makro_Filename),
          static_cast<QLineEdit*>(DDCFiles_Pathname)}) {
        connect(pathField, &QLineEdit::textChanged, pathField,
                [pathField](const QString& text) { pathField->setToolTip(readableText(text)); });
        pathField->setToolTip(readableText(pathField->text()));
    }
}

void frmKestavon::Form_Load() {
    aSettings_Load();
    Init_Application();
    ignoringErrors([this] {
        txtTerm->selectAll();
        txtTerm->del();
        QPalette pal = txtTerm->palette();
        pal.setColor(QPalette::Text, termTextColour);
        txtTerm->setPalette(pal);
    });
    // The application's name, not a display name: Qt appends a display name to every
    // window's title, and the dialogs' titles are theirs alone ("Fehler", "Info").
    ignoringErrors([] { QCoreApplication::setApplicationName(applicationTitle); });
    ignoringErrors([this] { centreOnScreen(); });
    ignoringErrors([this] { EnableMenuItems(); });
    ignoringErrors([this] {
        bootGroup_.boot_SetStatus(bootIdle, -1, 0);
        bootGroup_.boot_ShowStatus();
    });
    ignoringErrors([this] {
        statusPanels_->showState({idleText, {}, {}});
        showFieldsLine();
    });
}

Outcome frmKestavon::mnuBootstrapDownload_AM29LV150_Click() {
    // Read at the moment it is needed, like every setting: the file is taken up again if it
    // was edited while the window runs. A refused loader file is shown before any port is
    // opened. A FIFO put in the file's place is not read (that would wait for ever): the
    // settings read last stay.
    if (notASettingsFile(store_.fileName()).isEmpty()) {
        store_.sync();
    }
    return aBootstrab_Download(bootGroup_,
                               boot_LoadSecondary(Settings::load(store_).secondaryLoader));
}

void frmKestavon::Init_Application() {
    aMakro_LoadButtons(link_, macroCounters_);
    refreshWriteProtectEntry();
}

void frmKestavon::centreOnScreen() {
    QScreen* screen = this->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        throw KestavonError(QStringLiteral("Die Bildschirmgröße lässt sich nicht lesen."));
    }
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

void frmKestavon::aSettings_Load() {
    settingsToWindow(Settings::load(store_));
    if (!settingsRefusal_.isEmpty()) {
        ShowErrMsg(settingsRefusal_ +
                   QStringLiteral(" Beim Schließen werden die Einstellungen nicht gespeichert."));
    }
}

void frmKestavon::aSettings_Save() {
    if (!settingsRefusal_.isEmpty()) {
        return; // said at start-up: the file is no place to write them
    }
    // A FIFO or a folder put where the file was: the store would wait for ever to read the
    // FIFO before it writes, or replace it.
    const QString why = notASettingsFile(store_.fileName());
    if (!why.isEmpty()) {
        ShowErrMsg(QStringLiteral("Die Einstellungen konnten nicht in \"%1\" gespeichert werden: "
                                  "das %2.")
                       .arg(shownName(store_.fileName()), why));
        return;
    }
    // The store keeps the status of its last failure, and a line it could not read at
    // start-up stays a format error for ever; a store of its own on the same file tells
    // whether this save was written.
    QSettings writer(store_.fileName(), store_.format());
    settingsFromWindow().save(writer);
    writer.sync();
    if (writer.status() == QSettings::AccessError) {
        ShowErrMsg(QStringLiteral("Die Einstellungen konnten nicht in \"%1\" gespeichert werden.")
                       .arg(shownName(store_.fileName())));
    }
}

Settings frmKestavon::settingsFromWindow() const {
    Settings s;
    for (Field f : allFields) {
        setSettingsField(s, f, fieldText(f));
    }
    for (CheckBox b : allCheckBoxes) {
        setSettingsCheck(s, b, checkState(b));
    }
    s.baudrate = selectedBaudrate();
    return s;
}

void frmKestavon::settingsToWindow(const Settings& s) {
    for (Field f : allFields) {
        field(f)->setText(settingsField(s, f));
    }
    for (CheckBox b : allCheckBoxes) {
        checkBox(b)->setChecked(settingsCheck(s, b) == 1);
    }
    setBaudrateSelection(s.baudrate);
}

void frmKestavon::setBaudrateSelection(int index) {
    // An exclusive group refuses to clear its checked button; no selection is a valid state.
    baudrateGroup_->setExclusive(false);
    for (int i = 0; i < 4; ++i) {
        optBaudrate[i]->setChecked(i == index);
    }
    baudrateGroup_->setExclusive(true);
    followBaudrateSelection();
}

void frmKestavon::followBaudrateSelection() {
    const int selected = std::max(baudrateGroup_->checkedId(), 0);
    for (int i = 0; i < 4; ++i) {
        const Qt::FocusPolicy policy = optBaudrate[i]->focusPolicy();
        optBaudrate[i]->setFocusPolicy(i == selected
                                           ? static_cast<Qt::FocusPolicy>(policy | Qt::TabFocus)
                                           : static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
    }
}

void frmKestavon::EnableMenuItems() {
    mnuFirmware_ShowFile->setEnabled(!Firmware_Update_FileName->text().isEmpty());
    mnuFileSystem_ShowFile->setEnabled(!FileSystem_Filename->text().isEmpty());
    mnuMakro_ShowFile->setEnabled(!Makro_Filename->text().isEmpty());
}

void frmKestavon::aFirmware_ShowFile() {
    showFile(Firmware_Update_FileName->text());
}

void frmKestavon::aFileSystem_ShowFile() {
    showFile(FileSystem_Filename->text());
}

void frmKestavon::aMakro_ShowFile() {
    showFile(Makro_Filename->text());
}

void frmKestavon::showFile(const QString& path) {
    if (!viewerTakes(pathState(path))) {
        ShowErrMsg(fileErrorText(path, FileUse::Read, {}));
        return;
    }
    // The whole path: the desktop's opener takes no file URL relative to the working folder,
    // and reports success all the same.
    if (!fileOpener_(wholePath(path))) {
        ShowErrMsg(QStringLiteral("Für die Datei \"%1\" ließ sich kein Programm zum Anzeigen "
                                  "starten.")
                       .arg(shownName(path)));
    }
}

QString frmKestavon::chooseFile(const QString& filter, const QString& startname) {
    // The dialog must take its own input while the event that shows it holds input back.
    InputBlocker::Suspension dialogTakesInput(blocker_);
    return GetComDlgFilename(*Dlg_Firmware_File, filter, startname);
}

void frmKestavon::aFirmware_Filename() {
    Firmware_Update_FileName->setText(
        chooseFile(firmwareFileFilter, Firmware_Update_FileName->text()));
    EnableMenuItems();
}

void frmKestavon::aFileSystem_Filename() {
    FileSystem_Filename->setText(chooseFile(fileSystemFileFilter, FileSystem_Filename->text()));
    EnableMenuItems();
    refreshWriteProtectEntry();
}

void frmKestavon::aMakro_Filename() {
    Makro_Filename->setText(chooseFile(makroFileFilter, Makro_Filename->text()));
    EnableMenuItems();
    aMakro_LoadButtons(link_, macroCounters_);
}

void frmKestavon::aBootstrap_SecondaryLoader() {
    // No field shows the loader: the choice is stored at once, and only a file the
    // bootstrap can send (boot_LoadSecondary refuses others, naming them). A cancel keeps
    // the setting.
    const QString current = Settings::load(store_).secondaryLoader;
    const QString start =
        current.isEmpty() ? cutToFolder(Firmware_Update_FileName->text()) : current;
    const QString chosen = chooseFile(secondaryLoaderFilter, start);
    if (chosen.isEmpty() || chosen == start) {
        return;
    }
    boot_LoadSecondary(chosen);
    Settings::saveSecondaryLoader(store_, chosen);
    store_.sync();
}

void frmKestavon::aDVILVDS_Pathname() {
    // The user picks a file in the folder; the field keeps the folder (also after a cancel).
    DDCFiles_Pathname->setText(cutToFolder(chooseFile(ddcFileFilter, DDCFiles_Pathname->text())));
}

void frmKestavon::refreshWriteProtectEntry() {
    aFileSystem_ProtectFile(*this, true);
}

void frmKestavon::showInfo() {
    frmInfo info(this);
    // The box must take its own clicks while the event that shows it holds input back.
    InputBlocker::Suspension infoTakesInput(blocker_);
    info.exec();
}

void frmKestavon::runEvent(const std::function<void()>& handler) {
    InputBlocker::Operation operation(blocker_);
    try {
        handler();
    } catch (...) {
        ShowErrMsg(currentFailureText());
    }
    showDisplay(PaintThrottle::Moment::Now);
}

void frmKestavon::runOperation(Job job, const std::function<Outcome()>& operation) {
    lastOutcome_ = Outcome{};
    runningJob_ = job;
    boardReached_ = false;
    messageSeconds_ = 0.0;
    lineComs_.clear();
    // Painted before the operation starts: a board's wait or the update's start pause shows
    // nothing else for seconds.
    statusPanels_->showState(
        {runningText(job),
         {},
         job == Job::Bootstrap && Settings::load(store_).secondaryLoader.isEmpty()
             ? builtInLoaderShort
             : QString()});
    statusPanels_->showDuration({});
    paintPending();
    const double start = clock_.steadySeconds();
    runEvent([&] {
        try {
            lastOutcome_ = operation();
        } catch (...) {
            lastOutcome_ = Outcome{};
            lastOutcome_.seconds = clock_.steadySeconds() - start;
            showMessage(*this, lastOutcome_, currentFailureText());
        }
    });
    runningJob_.reset();
    statusPanels_->showState(verdictText(job, lastOutcome_, boardReached_));
    statusPanels_->showDuration(durationText(lastOutcome_.seconds - messageSeconds_));
    paintPending();
}

void frmKestavon::closeEvent(QCloseEvent* event) {
    try {
        aSettings_Save();
    } catch (...) {
        // Closing is never refused.
    }
    event->accept();
}

QLineEdit* frmKestavon::field(Field f) const {
    switch (f) {
    case Field::SerialComm_Port:
        return SerialComm_Port;
    case Field::SerialComm_Timeout:
        return SerialComm_Timeout;
    case Field::SerialComm_ZEKONo:
        return SerialComm_ZEKONo;
    case Field::Firmware_Update_FileName:
        return Firmware_Update_FileName;
    case Field::FileSystem_Filename:
        return FileSystem_Filename;
    case Field::Makro_Filename:
        return Makro_Filename;
    case Field::DDCFiles_Pathname:
        return DDCFiles_Pathname;
    }
    return SerialComm_Port;
}

QCheckBox* frmKestavon::checkBox(CheckBox box) const {
    return box == CheckBox::SerialComm_ParityNone ? SerialComm_ParityNone
                                                  : Firmware_UpdateperRemote;
}

QString frmKestavon::fieldText(Field f) const {
    return field(f)->text();
}

void frmKestavon::setFieldText(Field f, const QString& text) {
    field(f)->setText(text);
    paintPending();
}

void frmKestavon::paintPending() {
    // A change marks its widget for painting and asks the window for an update. A widget's
    // repaint() would paint it at once and then again when that request comes; sending the
    // request now paints everything marked, once.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

int frmKestavon::checkState(CheckBox box) const {
    return checkBox(box)->isChecked() ? 1 : 0;
}

int frmKestavon::selectedBaudrate() const {
    return baudrateGroup_->checkedId();
}

void frmKestavon::setTerm(const QString& text) {
    noteLineInUse();
    paintThrottle_.setTerm(text);
    showDisplay(PaintThrottle::Moment::Change);
}

void frmKestavon::setProgressRange(float min, float max) {
    // An empty range (an empty file) would turn the bar into a busy indicator; it stays an
    // empty bar instead.
    const int low = progressInt(min);
    Firmware_Update_ProgressBar->setRange(low, std::max(progressInt(max), low + 1));
}

void frmKestavon::setProgressValue(float value) {
    noteLineInUse();
    paintThrottle_.setProgress(progressInt(value));
    showDisplay(PaintThrottle::Moment::Change);
}

void frmKestavon::showDisplay(PaintThrottle::Moment moment) {
    const PaintThrottle::Display display = paintThrottle_.take(moment, blocker_.operationRunning());
    if (display.empty()) {
        return;
    }
    if (display.term) {
        // A line longer than the field (an upload's heading) shows its start, where the
        // field would otherwise scroll to the cursor at its end.
        txtTerm->setText(*display.term);
        txtTerm->setCursorPosition(0);
    }
    if (display.progress) {
        // The bar ignores a value outside its range; show the nearest end instead.
        QProgressBar* bar = Firmware_Update_ProgressBar;
        bar->setValue(std::clamp(*display.progress, bar->minimum(), bar->maximum()));
    }
    paintPending(); // both together, handed to the screen once
}

void frmKestavon::ShowErrMsg(const QString& text) {
    showDisplay(PaintThrottle::Moment::Now); // the message belongs to the line shown
    // The box must take its own clicks while the operation that shows it holds input back.
    InputBlocker::Suspension boxTakesInput(blocker_);
    const double shown = clock_.steadySeconds();
    messageSink_(readableText(text));
    messageSeconds_ += clock_.steadySeconds() - shown;
}

void frmKestavon::setWriteProtectEntry(bool enabled, bool checked) {
    mnuFileSystem_WriteProtect->setEnabled(enabled);
    mnuFileSystem_WriteProtect->setChecked(checked);
}

void frmKestavon::setMacroCaption(int buttonindex, const QString& caption) {
    btn_Macro.at(static_cast<size_t>(buttonindex))->setText(caption);
}

void frmKestavon::setBootStatus(int index, const QString& text, Rgb background) {
    QLineEdit* edit = boot_status.at(static_cast<size_t>(index));
    edit->setText(text);
    edit->setCursorPosition(0); // the port's name in sight ("COM 1"), should it not fit
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, QColor(background.red, background.green, background.blue));
    edit->setPalette(pal);
    paintPending();
}

void frmKestavon::repaintBootStatus(int index) {
    boot_status.at(static_cast<size_t>(index))->repaint();
}

void frmKestavon::stayResponsive() {
    noteLineInUse();
    showDisplay(PaintThrottle::Moment::Waiting);
    blocker_.stayResponsive();
}

} // namespace kestavon
