// The main window: what start-up shows, the menus, closing, the remote keys and the last
// catch of the event handlers.
#include "BootGroup.h"
#include "Captions.h"
#include "ControlLayout.h"
#include "DeviceSerialPort.h"
#include "Fifo.h"
#include "FileChoice.h"
#include "FileName.h"
#include "StoredText.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kestavon::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Notes, for each event of one type that reaches `target`, what `describe` says then; an
// empty description is not kept.
struct EventLog : QObject {
    // The filter sees an event before `target` handles it, so the noted text is the state on
    // arrival. `describe` is kept as long as the log: what it captures by reference must live as
    // long as events can reach the target.
    EventLog(QObject* target, QEvent::Type type, std::function<QString()> describe)
        : type_(type), describe_(std::move(describe)) {
        target->installEventFilter(this);
    }
    // False passes the event on, so the target still paints or reacts as it would without the log;
    // true would swallow it.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == type_) {
            const QString text = describe_();
            // A caller can filter with an empty text: the firmware update test returns one for
            // paints outside the running operation.
            if (!text.isEmpty()) {
                seen << text;
            }
        }
        return false;
    }
    // Texts in order of arrival, repeats included. A line painted twice shows when this length is
    // larger than that of a set made from the list.
    QStringList seen;

private:
    QEvent::Type type_;
    std::function<QString()> describe_;
};

// Reads the text whatever the widget's kind. The QAbstractButton cast covers push buttons, option
// buttons and check boxes alike. A null widget gives an empty string, since qobject_cast of null
// is null, so a caller may pass the result of a failed lookup.
QString captionOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    // A progress bar ends up here. The null string compares equal to the "" in its table row.
    return {};
}

using MainWindow = WindowFixture;
using layout::Kind;

// The window's control table: name, kind, caption or initial text, place in twips (left,
// top, width, height; the option buttons' inside their frame).
struct ControlRow {
    // The widget's object name, by which the tests look the control up; `startUpTexts` is matched
    // against it too.
    const char* name;
    Kind kind;
    const char* caption;
    // A twip is 1/1440 inch: at 96 dpi 15 twips make a pixel, so a left edge of 240 lies at pixel
    // 16.
    int left, top, width, height;
};
// The order counts: IsTheWindowsControlTable compares this table with `layout::controls` index by
// index, so a control added there needs its row here at the same position.
const ControlRow windowControls[] = {
    {"Firmware_Update_Baudrate", Kind::Frame, "&Update Baudrate", 240, 120, 4020, 810},
    {"optBaudrate_0", Kind::OptionButton, "9600", 120, 360, 735, 255},
    {"optBaudrate_1", Kind::OptionButton, "19200", 960, 360, 855, 255},
    {"optBaudrate_2", Kind::OptionButton, "38400", 1920, 360, 855, 255},
    {"optBaudrate_3", Kind::OptionButton, "115200", 2880, 360, 975, 255},
    {"Label4", Kind::Label, "COM-Port", 4800, 240, 975, 255},
    {"SerialComm_Port", Kind::TextField, "Text1", 5880, 240, 975, 285},
    {"Label5", Kind::Label, "Timout (sec)", 4800, 600, 975, 255},
    {"SerialComm_Timeout", Kind::TextField, "Text2", 5880, 600, 975, 285},
    {"Label10", Kind::Label, "ZEKO Nr", 4800, 960, 975, 255},
    {"SerialComm_ZEKONo", Kind::TextField, "Text1", 5880, 960, 975, 285},
    {"P", Kind::Label, "Parity None", 4800, 1320, 975, 255},
    {"SerialComm_ParityNone", Kind::CheckBox, "Check1", 5880, 1320, 255, 255},
    {"Label7", Kind::Label, "Firmware Update startet automatisch", 240, 1080, 2775, 255},
    {"Firmware_UpdateperRemote", Kind::CheckBox, "Check1", 3240, 1080, 255, 255},
    {"Label1", Kind::Label, "Firmware Datei:", 240, 1560, 1215, 255},
    {"Firmware_Update_FileName", Kind::TextField, "Text1", 1560, 1560, 5295, 285},
    {"Label6", Kind::Label, "Filesystem Datei", 240, 1920, 1215, 255},
    {"FileSystem_Filename", Kind::TextField, "Text1", 1560, 1920, 5295, 285},
    {"Label8", Kind::Label, "Makro Datei", 240, 2280, 1215, 255},
    {"Makro_Filename", Kind::TextField, "Text1", 1560, 2280, 5295, 285},
    {"Label9", Kind::Label, "DDC Pfad", 240, 2640, 1215, 375},
    {"DDCFiles_Pathname", Kind::TextField, "Text2", 1560, 2640, 5295, 285},
    {"Label2", Kind::Label, "Gesendete Zeile:", 240, 3000, 1215, 255},
    {"txtTerm", Kind::TextField, "", 1560, 3000, 5295, 285},
    {"Label3", Kind::Label, "Fortschritt:", 240, 3360, 1215, 255},
    {"Firmware_Update_ProgressBar", Kind::ProgressBar, "", 1560, 3360, 5295, 255},
    {"boot_status_0", Kind::TextField, "Text1", 1560, 3720, 975, 285},
    {"boot_status_1", Kind::TextField, "Text1", 3000, 3720, 975, 285},
    {"boot_status_2", Kind::TextField, "Text1", 4440, 3720, 975, 285},
    {"boot_status_3", Kind::TextField, "Text1", 5880, 3720, 975, 285},
    {"btn_KeyUp", Kind::Button, "Up", 1560, 4440, 615, 615},
    {"btn_KeyLeft", Kind::Button, "Left", 840, 5160, 615, 615},
    {"btn_KeyOk", Kind::Button, "Ok", 1560, 5160, 615, 615},
    {"btn_KeyRight", Kind::Button, "Right", 2280, 5160, 615, 615},
    {"btn_KeyDown", Kind::Button, "Down", 1560, 5880, 615, 615},
    {"btn_Macro_0", Kind::Button, "Makro1: <Leer>", 3360, 4320, 3495, 375},
    {"btn_Macro_1", Kind::Button, "Makro2: <Leer>", 3360, 4800, 3495, 375},
    {"btn_Macro_2", Kind::Button, "Makro1: <Leer>", 3360, 5280, 3495, 375},
    {"btn_Macro_3", Kind::Button, "Makro1: <Leer>", 3360, 5760, 3495, 375},
    {"btn_Macro_4", Kind::Button, "Makro1: <Leer>", 3360, 6240, 3495, 375},
    {"sbrStatus", Kind::StatusBar, "", 0, 6990, 7665, 315},
};

// A file field's first-run text: a folder, on Windows the drive, elsewhere the home folder.
#ifdef Q_OS_WIN
const char* const firstFolder = "C:\\";
#else
// Stands for a path known only at run time. `afterStartUp` replaces it with the home path and a
// slash before comparing, which lets `startUpTexts` stay a constant table.
const char* const firstFolder = "~/"; // the home folder, "/" after it
#endif

// What start-up shows in place of the design-time texts: the settings of a first run, and
// without a macro script (a folder) the buttons' empty captions. What the bootstrap status
// fields show is left to the bootstrap window tests.
const std::pair<const char*, const char*> startUpTexts[] = {
    {"SerialComm_Port", "1"},
    {"SerialComm_Timeout", "3"},
    {"SerialComm_ZEKONo", "1"},
    {"Firmware_Update_FileName", firstFolder},
    {"FileSystem_Filename", firstFolder},
    {"Makro_Filename", firstFolder},
    {"DDCFiles_Pathname", firstFolder},
    {"btn_Macro_0", "MAKRO1: <LEER>"},
    {"btn_Macro_1", "MAKRO2: <LEER>"},
    {"btn_Macro_2", "MAKRO3: <LEER>"},
    {"btn_Macro_3", "MAKRO4: <LEER>"},
    {"btn_Macro_4", "MAKRO5: <LEER>"},
};

// Decides by qobject_cast, so a widget derived from the expected class passes as well.
bool isOfKind(const QWidget* w, Kind kind) {
    // There is no default label: a compiler that warns about unhandled enumerators then points
    // here when a Kind is added. A value that matches no case counts as the wrong kind.
    switch (kind) {
    case Kind::Frame:
        return qobject_cast<const QGroupBox*>(w) != nullptr;
    case Kind::OptionButton:
        // The class alone is not enough for an option button. Its place is given inside the frame,
        // which holds only if the frame is its direct parent; Qt's automatic exclusion also works
        // among siblings.
        return qobject_cast<const QRadioButton*>(w) != nullptr &&
               w->parentWidget()->objectName() == "Firmware_Update_Baudrate";
    case Kind::Label:
        return qobject_cast<const QLabel*>(w) != nullptr;
    case Kind::TextField:
        return qobject_cast<const QLineEdit*>(w) != nullptr;
    case Kind::CheckBox:
        return qobject_cast<const QCheckBox*>(w) != nullptr;
    case Kind::ProgressBar:
        return qobject_cast<const QProgressBar*>(w) != nullptr;
    case Kind::Button:
        return qobject_cast<const QPushButton*>(w) != nullptr;
    case Kind::StatusBar:
        return qobject_cast<const QStatusBar*>(w) != nullptr;
    }
    return false;
}

TEST(ControlLayout, IsTheWindowsControlTable) {
    // Has to stop the test when the counts differ: the loop runs over `layout::controls` and reads
    // `windowControls` at the same index, which would go past the end of a shorter table.
    ASSERT_EQ(layout::controls.size(), std::size(windowControls));
    for (size_t i = 0; i < layout::controls.size(); ++i) {
        const layout::Control& got = layout::controls[i];
        const ControlRow& want = windowControls[i];
        // Compares the characters; comparing the two pointers would depend on where the literals
        // lie.
        EXPECT_STREQ(got.name, want.name) << i;
        EXPECT_EQ(got.kind, want.kind) << want.name;
        EXPECT_STREQ(got.caption, want.caption) << want.name;
        // Compared in twips, before any rounding to pixels, so the result does not depend on the
        // screen.
        EXPECT_EQ(got.place, (layout::Place{want.left, want.top, want.width, want.height}))
            << want.name;
    }
    // The client area ends where the status bar does: 6990 twips down plus its 315 make 7305, and
    // its width is the full 7665.
    EXPECT_EQ(layout::clientWidth, 7665);
    EXPECT_EQ(layout::clientHeight, 7305);
}

// Checks the window in two stages, first as `buildWindow` leaves it and then after `Form_Load`.
// One `placed` serves both, so a control that start-up moved fails in the second stage although
// the first passed.
TEST_F(MainWindow, ControlsShowTheirCaptionsAtTheirPlaces) {
    buildWindow();
    const double dpiX = window->logicalDpiX();
    const double dpiY = window->logicalDpiY();
    // Geometries are compared exactly below, so this has to round as the window does. At 96 dpi a
    // label of 1215 x 255 twips becomes 81 x 17 pixels.
    auto px = [](int twips, double dpi) {
        return static_cast<int>(std::lround(twips * dpi / 1440));
    };
    // A caption wider in the system's font takes the room it needs (NoCaptionIsCut).
    auto placed = [&](const ControlRow& c, const QWidget* w) {
        // Each of the four numbers is rounded on its own. The right edge is the rounded left plus
        // the rounded width, which can differ by a pixel from rounding the edge itself.
        QRect place(px(c.left, dpiX), px(c.top, dpiY), px(c.width, dpiX), px(c.height, dpiY));
        // Only a label, and only in its width, may be larger than the table says. Its left, top
        // and height must still match, and so must the whole place of other controls.
        if (qobject_cast<const QLabel*>(w) != nullptr && w->width() > place.width()) {
            place.setWidth(w->width());
        }
        return place;
    };
    // As built, before start-up: the kinds, the design-time texts and the places.
    for (const ControlRow& c : windowControls) {
        // The status bar is reached through the main window and not by its name. Its geometry is
        // checked at the end, since it lies outside the central widget.
        if (c.kind == Kind::StatusBar) {
            EXPECT_TRUE(isOfKind(window->statusBar(), c.kind));
            continue;
        }
        QWidget* w = child<QWidget>(c.name);
        // A missing control skips its own row; the checks below would dereference null, and the
        // remaining rows still get tested.
        if (w == nullptr) {
            continue;
        }
        EXPECT_TRUE(isOfKind(w, c.kind)) << c.name << " is a " << w->metaObject()->className();
        EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption)) << c.name;
        // `geometry()` is relative to the parent widget. For the option buttons that is the frame,
        // which is why the table gives their places inside it.
        EXPECT_EQ(w->geometry(), placed(c, w)) << c.name;
    }

    // The status bar's panels as designed; start-up fills them.
    const std::pair<const char*, const char*> designed[] = {{"sbrStatus_Panel1", "Status:"},
                                                            {"sbrStatus_Panel2", "Einstellungen:"},
                                                            {"sbrStatus_Panel3", ""}};
    for (const auto& [name, text] : designed) {
        EXPECT_EQ(captionOf(child<QLabel>(name)), text) << name;
    }

    // Start-up replaces the design-time texts and moves nothing.
    window->Form_Load();
    window->show();
    // Gives the text a control must show after start-up: the entry in `startUpTexts` if there is
    // one, else the table's caption unchanged. btn_Macro_2 goes from "Makro1: <Leer>" to "MAKRO3:
    // <LEER>", while Label4 keeps "COM-Port".
    auto afterStartUp = [](const ControlRow& c) {
        for (const auto& [name, text] : startUpTexts) {
            // Wrapping one side in a QString makes this compare text; two `const char*` would
            // compare addresses.
            if (QString(name) == c.name) {
                // Texts without "~/" pass through unchanged, so the Windows folder needs no case
                // of its own.
                return QString::fromUtf8(text).replace(QStringLiteral("~/"),
                                                       QDir::homePath() + QStringLiteral("/"));
            }
        }
        return QString::fromUtf8(c.caption);
    };
    for (const ControlRow& c : windowControls) {
        if (c.kind == Kind::StatusBar || QString(c.name).startsWith("boot_status_")) {
            continue;
        }
        QWidget* w = child<QWidget>(c.name);
        if (w == nullptr) {
            continue;
        }
        EXPECT_EQ(captionOf(w), afterStartUp(c)) << c.name;
        EXPECT_EQ(w->geometry(), placed(c, w)) << c.name;
    }

    // Client area 7665 x 7305 twips below the menu bar; the status bar is its bottom strip.
    const int menuHeight = window->menuBar()->geometry().bottom() + 1;
    // `bottom()` of a QRect is the last row inside it, hence the 1 added for the menu's height. At
    // 96 dpi the central widget is 511 x 466 pixels, the status bar the 21 rows below it, and the
    // client area 487 rows in all.
    EXPECT_EQ(window->centralWidget()->geometry(),
              QRect(0, menuHeight, px(7665, dpiX), px(6990, dpiY)));
    EXPECT_EQ(window->statusBar()->geometry(),
              QRect(0, menuHeight + px(6990, dpiY), px(7665, dpiX), px(315, dpiY)));
    EXPECT_EQ(window->size(), QSize(px(7665, dpiX), menuHeight + px(7305, dpiY)));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window has a fixed size";
}

// The system's font may be wider than the one the places were made for: no caption is cut,
// and none reaches into the field it names. (Windows' own font is there only on its windows
// platform, not on the offscreen one: WindowUnderWine.NoCaptionIsCut looks there.)
#ifndef Q_OS_WIN
TEST_F(MainWindow, NoCaptionIsCut) {
    // Measured after start-up, so the macro buttons already carry the captions a user sees and not
    // the design-time ones.
    openWindow();
    const std::vector<QString> cut = cutCaptions(*window);
    EXPECT_TRUE(cut.empty()) << QStringList(cut.begin(), cut.end()).join(", ").toStdString();
}
#endif

// A face the window may be drawn in: Debian's sans serif, the stand-in for Arial, Windows'
// own faces (Wine's copies in fonts-wine stand in for them where they are not installed).
struct FontFace {
    // Used to look the font up and, with its blanks removed, as the name of the test. Two entries
    // must therefore differ in more than blanks.
    const char* family;
    const char* wineFile; // under /usr/share/wine/fonts, or nullptr
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FontFace. Without it a failure would print the raw bytes of the struct, pointers included.
void PrintTo(const FontFace& face, std::ostream* out) {
    *out << face.family;
}

// One test per face. The test calls `faceInstalled` before it opens the window, because that call
// may load the font; TearDown undoes the load. The two functions for cut captions return an empty
// string when nothing is cut, so a result can be compared with "".
class WindowFont : public WindowFixture, public ::testing::WithParamInterface<FontFace> {
protected:
    void TearDown() override {
        // The window goes first, so that no widget still uses the font when it is taken out of the
        // database.
        window.reset();
        // Ids start at 0; -1 means that nothing was loaded or that loading failed, and there is
        // nothing to remove then.
        if (loaded_ >= 0) {
            QFontDatabase::removeApplicationFont(loaded_);
        }
    }

    // Whether the face is there, Wine's copy loaded for this test where it has one.
    bool faceInstalled() {
        // Asks the system first, so an installed face is preferred to a copy. A face without a
        // copy is simply reported as present or not.
        const QString family = QString::fromUtf8(GetParam().family);
#ifndef Q_OS_WIN
        // On Windows its own faces are installed where it has them; Wine's copies are Linux files.
        if (!QFontDatabase::hasFamily(family) && GetParam().wineFile != nullptr) {
            // A file that is missing or unreadable gives -1 and raises no error here. The query
            // below then says no, and the test is skipped instead of failing.
            loaded_ = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") +
                                                        QString::fromUtf8(GetParam().wineFile));
        }
#endif
        // Asked again after loading: what counts is that the family can be had under this name,
        // not that a file was read.
        return QFontDatabase::hasFamily(family);
    }

    // The captions cut now, joined, with the font they are in.
    std::string cutNow() {
        // Measures the window as it stands now, so the caller first sets the font and the texts it
        // wants judged.
        const std::vector<QString> cut = cutCaptions(*window);
        if (cut.empty()) {
            return {};
        }
        // QFontInfo names the face really used. `window->font()` names the one asked for, which
        // may differ after a substitution.
        const QFontInfo info(window->font());
        return QStringLiteral("%1 %2 pt, stretch %3: ")
                   .arg(info.family())
                   .arg(window->font().pointSizeF())
                   .arg(window->font().stretch())
                   .toStdString() +
               QStringList(cut.begin(), cut.end()).join(", ").toStdString();
    }

    // Every bootstrap status field in every state, as the bootstrap shows them; what is cut in
    // any of them.
    std::string cutInAnyBootState() {
        // Leaves the status fields in the last state. `cutNow` looks at the whole window, so a
        // caption cut in every state appears in the result once per state.
        std::string cut;
        // Relies on the states being consecutive numbers from `bootIdle` to `bootDone`; one
        // outside that range would not be measured.
        for (int16_t state = bootIdle; state <= bootDone; ++state) {
            for (int i = 0; i < BootGroup::slotCount; ++i) {
                // Slots count from 0, the number given to `bootStatusText` from 1: slot 3 asks for
                // the text of number 4.
                window->setBootStatus(i, bootStatusText(i + 1, state), bootStatusColour(state));
            }
            cut += cutNow();
        }
        return cut;
    }

private:
    // The id under which Qt knows the loaded copy, needed to remove it again; -1 while there is
    // none.
    int loaded_ = -1;
};

// In every face the window chooses the size at which all its captions fit their places:
// labels, the frame and its options, the buttons with the captions start-up gives them, the
// bootstrap status fields in every state ("COM 4 RUN " whole, not "OM 4 RUN"). A face in
// which they fit at no size gives way to the system's sans serif.
TEST_P(WindowFont, EveryCaptionFitsItsControl) {
    if (!faceInstalled()) {
        GTEST_SKIP() << GetParam().family << " is not installed on this machine";
    }
    const QString family = QString::fromUtf8(GetParam().family);
    openWindow();
    // Called after start-up because the size depends on the captions, which have to be the final
    // ones when the window measures them.
    window->useFontFamilies({family});
    // Kept as a copy, since the window is given another font further down.
    const QFont chosen = window->font();
    // Stays active to the end of the test, so even a failure after the later change of font
    // reports the font the window had chosen.
    SCOPED_TRACE(QStringLiteral("drawn in %1 at %2 points, stretch %3")
                     .arg(QFontInfo(chosen).family())
                     .arg(chosen.pointSizeF())
                     .arg(chosen.stretch())
                     .toStdString());
    EXPECT_EQ(cutNow(), "") << "after start-up";
    EXPECT_EQ(cutInAnyBootState(), "");
    // The captions must fit by the choice of font alone. ControlsShowTheirCaptionsAtTheirPlaces
    // accepts a widened label; here one fails. The status bar's panels lie outside the central
    // widget and are not included.
    for (const QLabel* label : window->centralWidget()->findChildren<QLabel*>()) {
        const layout::Place place = layout::control(label->objectName().toStdString()).place;
        EXPECT_EQ(label->width(), window->twipsToPixelsX(place.width))
            << label->objectName().toStdString() << " at its own place, not widened";
    }

    QFont other = chosen;
    // Tells whether the face was kept or given up. The rest of the test shows that the choice was
    // needed, by trying the alternative and expecting a cut caption.
    if (QFontInfo(chosen).family() == family) {
        // No smaller than it must be: a quarter point more cuts a caption.
        if (chosen.pointSizeF() >= 8.0) {
            // At 8 points or more no larger size is tried; that the captions fit is then the whole
            // result.
            return;
        }
        // A face chosen at 7.5 points must cut something at 7.75, else the window has settled for
        // less than it could show.
        other.setPointSizeF(chosen.pointSizeF() + 0.25);
    } else {
        // The face given up cuts a caption even at the smallest size.
        other.setFamilies({family});
        other.setPointSizeF(7.0);
        // Narrowed as well as small, because a face may be condensed before it is given up. If
        // everything fitted like this, giving it up was wrong.
        other.setStretch(QFont::SemiCondensed);
    }
    window->setFont(other);
    // The two results are joined because one cut caption is enough, be it in the start-up texts or
    // in a bootstrap state.
    EXPECT_NE(cutNow() + cutInAnyBootState(), "")
        << QFontInfo(other).family().toStdString() << " " << other.pointSizeF() << " points";
}

// A face that is neither installed nor loadable costs a skipped test, not a failure, so the list
// may name faces from several systems.
const FontFace windowFaces[] = {
    {"DejaVu Sans", nullptr}, {"Liberation Sans", nullptr},
    {"Tahoma", "tahoma.ttf"}, {"MS Sans Serif", "ms_sans_serif.ttf"},
    {"Segoe UI", nullptr},    {"Arial", nullptr},
};
INSTANTIATE_TEST_SUITE_P(
    Faces, WindowFont, ::testing::ValuesIn(windowFaces),
    [](const ::testing::TestParamInfo<FontFace>& face) {
        // GoogleTest allows only letters, digits and underscores in a test's name: "MS Sans Serif"
        // becomes "MSSansSerif".
        return QString::fromUtf8(face.param.family).remove(QLatin1Char(' ')).toStdString();
    });

// A line longer than txtTerm (a file-system upload's heading) shows its start, not its end.
TEST_F(MainWindow, ALongTerminalLineShowsItsStart) {
    openWindow();
    const QString heading =
        QStringLiteral("//Factory:(VGA 1/2) MODUS DATEN 1920x1080   67.5 kHz  60 Hz INTERNAL DATA "
                       "DISPLAYEINSTELLUNGEN");
    auto* term = child<QLineEdit>("txtTerm");
    // Makes sure the heading really is too long. In a field that could show all of it, the cursor
    // position would prove nothing.
    ASSERT_GT(term->fontMetrics().horizontalAdvance(heading), term->width());
    window->setTerm(heading);
    EXPECT_EQ(term->text(), heading);
    // QLineEdit puts the cursor at the end on `setText` and scrolls to keep it visible. A cursor
    // at 0 therefore means that the start of the line is on view.
    EXPECT_EQ(term->cursorPosition(), 0);
    // A bootstrap status field the same, should its text not fit.
    auto* status = child<QLineEdit>("boot_status_0");
    window->setBootStatus(0, heading, {0, 255, 0});
    EXPECT_EQ(status->cursorPosition(), 0);
}

TEST_F(MainWindow, StartUpSetsTitleTerminalDisplayAndStatusBar) {
    openWindow();
    EXPECT_EQ(window->windowTitle(), "Kestavon");
    EXPECT_EQ(QCoreApplication::applicationName(), frmKestavon::applicationTitle);
    // No display name of its own: Qt would append one to every window's title on X11
    // ("Fehler — Kestavon"), and the display name follows the application's name only
    // while none is set.
    const QString name = QCoreApplication::applicationName();
    // Checks the link itself instead of the display name's current value: a display name set
    // explicitly would stay as it is and not turn into "probe".
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    // The application object outlives this test, so the name is put back. The check before it is
    // an EXPECT and lets the test come this far even when it fails.
    QCoreApplication::setApplicationName(name);

    auto* term = child<QLineEdit>("txtTerm");
    EXPECT_EQ(term->text(), "");
    EXPECT_EQ(term->palette().color(QPalette::Text), QColor(0, 0, 255));

    auto* bar = child<QProgressBar>("Firmware_Update_ProgressBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    struct PanelText {
        const char* name;
        const char* text;
        const char* toolTip;
    };
    // Start-up shows the state and the line the fields give (StatusBar tests the rest).
    const PanelText panels[] = {
        {"sbrStatus_Panel1", "bereit", "Zustand des Kommunikationsanschlusses"},
        {"sbrStatus_Panel2", "COM1 9600,e,8,1", "Einstellungen des Kommunikationsanschlusses"},
        {"sbrStatus_Panel3", "", "Dauer der Verbindung"},
    };
    for (const PanelText& p : panels) {
        auto* label = child<QLabel>(p.name);
        // Stops here when the label is missing, because the next lines dereference it.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), p.text);
        EXPECT_EQ(label->toolTip(), p.toolTip);
        EXPECT_EQ(label->parentWidget(), window->statusBar());
    }

    // First run: 9600 selected, both check boxes clear.
    EXPECT_TRUE(child<QRadioButton>("optBaudrate_0")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("SerialComm_ParityNone")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("Firmware_UpdateperRemote")->isChecked());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(port->opens().empty()) << "start-up opens no port";
}

struct MenuEntry {
    // The action's object name. Separators have one too and are checked by it.
    const char* name;
    const char* caption; // "-" for a separator
};
struct MenuLayout {
    const char* name;
    const char* title;
    std::vector<MenuEntry> entries;
};

// What two tests take as the menu bar: one checks texts and order, the other which entries are
// enabled. The list is built on the first call and then shared. The ampersands belong to the
// expected text, since they mark the access keys.
const std::vector<MenuLayout>& expectedMenuBar() {
    static const std::vector<MenuLayout> menus = {
        {"mnuFile", "&Datei", {{"mnuFileExit", "&Beenden"}}},
        {"mnuFirmware",
         "&Firmware",
         {{"mnuFirmware_Filename", "&Datei..."},
          {"mnuFirmware_ShowFile", "&Zeige Datei..."},
          {"fw1", "-"},
          {"mnuFirmware_Update", "&Update"}}},
        {"mnuFileSystem",
         "F&ilesystem",
         {{"mnuFileSystem_Filename", "&Datei..."},
          {"mnuFileSystem_ShowFile", "&Zeige Datei..."},
          {"mnuFileSystem_WriteProtect", "&Schreibschutz aktiviert"},
          {"t1", "-"},
          {"mnuFileSystem_Upload", "&Upload (zum PC)"},
          {"mnuFileSystem_Download", "D&ownload (zur ZEKO)"},
          {"t2", "-"},
          {"mnuFilesystem_Erase", "&Erase"},
          {"t3", "-"},
          {"mnuFileSystem_DDCDownload", "&DDC Download"}}},
        {"mnuMakro",
         "&Makros",
         {{"mnuMakro_Filename", "&Datei..."}, {"mnuMakro_ShowFile", "&Zeige Datei"}}},
        {"mnuDVILVDS",
         "d&viLVDS/TTL",
         {{"mnuDVILVDS_Path", "DDC File &Pfad"},
          {"mnuDVILVDS_t4", "-"},
          {"mnuDVILVDS_Download", "&Download"},
          {"mnuDVILVDS_t5", "-"},
          {"mnuDVILVDS_Infos", "Upload Infos"}}},
        {"mnuBootstrap",
         "&Bootstrap",
         {{"mnuBootstrapDownload_AM29LV150", "&Download AM29LV150"},
          {"mnuBootstrap_t1", "-"},
          {"mnuBootstrapSecondaryLoader", "&Zweitlader wählen..."}}},
        {"mnuCall", "&Hilfe", {{"mnuInfo", "Info..."}}},
    };
    return menus;
}

TEST_F(MainWindow, MenuBarHoldsEveryEntryInOrder) {
    openWindow();
    const QList<QAction*> bar = window->menuBar()->actions();
    const auto& menus = expectedMenuBar();
    // The counts must agree before the loop, which reads both lists by one index. The same holds
    // for the entries of each menu below.
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(menus.size()));
    for (size_t m = 0; m < menus.size(); ++m) {
        QMenu* menu = bar[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menus[m].name);
        EXPECT_EQ(menu->title(), menus[m].title);
        const QList<QAction*> entries = menu->actions();
        ASSERT_EQ(entries.size(), static_cast<qsizetype>(menus[m].entries.size())) << menus[m].name;
        for (size_t e = 0; e < menus[m].entries.size(); ++e) {
            const MenuEntry& want = menus[m].entries[e];
            EXPECT_EQ(entries[e]->objectName(), want.name);
            if (QString(want.caption) == "-") {
                EXPECT_TRUE(entries[e]->isSeparator()) << want.name;
            } else {
                EXPECT_EQ(entries[e]->text(), want.caption) << want.name;
                // Holds for entries that cannot be checked as well. For the write-protect entry it
                // means that it starts without a tick on a first run.
                EXPECT_FALSE(entries[e]->isChecked()) << want.name;
            }
        }
    }
}

TEST_F(MainWindow, OnlyTheCommandsThatWorkCanBeChosen) {
    openWindow(); // file fields from a first run: a folder
    const QStringList usable = {
        "mnuFileExit",
        "mnuFirmware_Filename",
        "mnuFirmware_ShowFile",
        "mnuFirmware_Update",
        "mnuFileSystem_Filename",
        "mnuFileSystem_ShowFile",
        "mnuFileSystem_Upload",
        "mnuFileSystem_Download",
        "mnuFilesystem_Erase",
        "mnuFileSystem_DDCDownload",
        "mnuMakro_Filename",
        "mnuMakro_ShowFile",
        "mnuDVILVDS_Path",
        "mnuDVILVDS_Download",
        "mnuDVILVDS_Infos",
        "mnuInfo",
        "mnuBootstrapDownload_AM29LV150",
        "mnuBootstrapSecondaryLoader"}; // write protection: a folder names no file
    for (const MenuLayout& menu : expectedMenuBar()) {
        for (const MenuEntry& entry : menu.entries) {
            // Whether a separator is enabled means nothing to the user, so separators are not
            // looked at.
            if (QString(entry.caption) == "-") {
                continue;
            }
            auto* action = child<QAction>(entry.name);
            ASSERT_NE(action, nullptr);
            // Works in both directions: a listed entry must be enabled and one not listed must be
            // disabled. Of the expected entries only mnuFileSystem_WriteProtect is not in the
            // list.
            EXPECT_EQ(action->isEnabled(), usable.contains(entry.name)) << entry.name;
        }
    }
}

TEST_F(MainWindow, ShowFileEntriesFollowTheFileFieldsAtStartUp) {
    // A stored empty text is not the same as a missing key. The empty one stays empty and switches
    // its entry off, while the missing one takes the default folder and leaves its entry on.
    storeValue("FIRMWARE/Filename", "");
    storeValue("FILESYSTEM/Filename", "board.ksf");
    // MAKROS/Filename not stored: "C:\"
    openWindow();
    EXPECT_FALSE(child<QAction>("mnuFirmware_ShowFile")->isEnabled());
    // A name is enough to enable the entry: no board.ksf has been created here.
    EXPECT_TRUE(child<QAction>("mnuFileSystem_ShowFile")->isEnabled());
    EXPECT_TRUE(child<QAction>("mnuMakro_ShowFile")->isEnabled());

    // Typing a name does not enable the entry; the next file choice or start does.
    child<QLineEdit>("Firmware_Update_FileName")->setText("fw.h86");
    EXPECT_FALSE(child<QAction>("mnuFirmware_ShowFile")->isEnabled());
    // Reads the file fields again. Until this call the entry keeps the state it got at start-up.
    window->EnableMenuItems();
    EXPECT_TRUE(child<QAction>("mnuFirmware_ShowFile")->isEnabled());
}

TEST_F(MainWindow, ShowFileHandsTheFieldsFileToTheViewer) {
    openWindow();
    const QString path = dir.filePath("Datei mit Blanks.ksm");
    test::writeFile(path, QByteArray());
    const std::pair<const char*, const char*> entries[] = {
        {"Firmware_Update_FileName", "mnuFirmware_ShowFile"},
        {"FileSystem_Filename", "mnuFileSystem_ShowFile"},
        {"Makro_Filename", "mnuMakro_ShowFile"},
    };
    for (const auto& [fieldName, actionName] : entries) {
        // `opened` gathers what was handed to the viewer; emptied on each round, it shows that
        // this entry passed on exactly one path.
        opened.clear();
        child<QLineEdit>(fieldName)->setText(path);
        child<QAction>(actionName)->trigger();
        EXPECT_EQ(opened, QStringList{path}) << actionName;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A name typed without its folder is the file in the working folder, handed on whole.
    const QString before = QDir::currentPath();
    // The working folder belongs to the whole process. It is restored right after the trigger and
    // before the checks, so a failure cannot leave it changed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    opened.clear();
    child<QLineEdit>("Makro_Filename")->setText("Datei mit Blanks.ksm");
    child<QAction>("mnuMakro_ShowFile")->trigger();
    QDir::setCurrent(before);
    // The field holds a bare name, yet the viewer gets an absolute path, which does not depend on
    // the working folder it starts in.
    EXPECT_EQ(opened, QStringList{QFileInfo(path).absoluteFilePath()});
    // The whole path again, because the message about the failing viewer is searched for exactly
    // this text.
    child<QLineEdit>("Makro_Filename")->setText(path);

    // A viewer that cannot be started is reported, naming the file.
    openerWorks = false;
    child<QAction>("mnuMakro_ShowFile")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
    EXPECT_TRUE(window->isVisible());
}

#ifndef Q_OS_WIN
TEST_F(MainWindow, ShowFileOfAMissingFileOrAFolderSaysSo) {
    openWindow();
    // Outside Windows a drive means nothing: this is an ordinary name with a colon and a
    // backslash, looked for in the working folder.
    child<QLineEdit>("Firmware_Update_FileName")->setText("C:\\"); // no file here
    child<QAction>("mnuFirmware_ShowFile")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Die Datei \"C:\\\" gibt es nicht.");

    messages.clear();
    child<QLineEdit>("Makro_Filename")->setText(dir.path());
    child<QAction>("mnuMakro_ShowFile")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // A folder exists and so gets a sentence of its own; saying that it does not exist would be
    // wrong.
    EXPECT_EQ(messages, QStringList{"\"" + dir.path() + "\" ist ein Ordner, keine Datei."});
}
#endif

#ifndef Q_OS_WIN
// A script copied from a Latin-1 system: its name goes from the store to the buttons, the
// viewer and back into the store as its bytes, and a message shows the byte readably.
TEST_F(MainWindow, ANameThatIsNoUtf8GoesFromTheStoreToTheFileAndBack) {
    RawNamesDir raw;
    // E4 is one letter in Latin-1. In UTF-8 it opens a sequence of three bytes, and the "r" after
    // it cannot continue one, so the name cannot be decoded as UTF-8.
    const QByteArray bytes = raw.bytes("b\xe4r.ksm");
    writeRawFile(bytes, "MAKRO1: <eins>\r\n:1:1:1\r\n");
    const QString name = fileNameFromBytes(bytes);
    // The temporary QSettings writes its value when it is destroyed at the end of this statement,
    // so the file is complete before the window reads it.
    QSettings(iniPath(), QSettings::IniFormat).setValue("MAKROS/Filename", storableText(name));

    openWindow();
    EXPECT_EQ(child<QLineEdit>("Makro_Filename")->text(), name);
    // The tool tip spells the byte out as the four characters \xE4, whereas the field keeps the
    // name that still leads to the file.
    EXPECT_EQ(child<QLineEdit>("Makro_Filename")->toolTip(), raw.path() + "/b\\xE4r.ksm");
    // Shows that the script was found and read under the odd name: the caption comes from its
    // contents.
    EXPECT_EQ(child<QPushButton>("btn_Macro_0")->text(), "MAKRO1: <eins> #1");
    child<QAction>("mnuMakro_ShowFile")->trigger();
    EXPECT_EQ(opened, QStringList{name});
    // The URL carries the single byte as %E4. Encoding the letter as UTF-8 would give %C3%A4 and
    // name a different file.
    EXPECT_EQ(fileUrl(name).toEncoded(), "file://" + raw.bytes() + "/b%E4r.ksm");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A second name of this sort with no file behind it, to bring up the message and see how it
    // writes the byte.
    child<QLineEdit>("Makro_Filename")->setText(fileNameFromBytes(raw.bytes("n\xe4.ksm")));
    child<QAction>("mnuMakro_ShowFile")->trigger();
    EXPECT_EQ(messages, QStringList{"Die Datei \"" + raw.path() + "/n\\xE4.ksm\" gibt es nicht."});

    child<QLineEdit>("Makro_Filename")->setText(name);
    child<QAction>("mnuFileExit")->trigger();
    // Read as raw bytes, because QSettings would decode the entry and hide how it was written.
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    // QSettings writes a byte array in this form. A plain string entry could not hold a byte that
    // is no valid text.
    EXPECT_TRUE(stored.contains("Filename=@ByteArray(" + raw.bytes() + "/b\\xe4r.ksm)\n"))
        << stored.toStdString();
    openWindow();
    EXPECT_EQ(child<QLineEdit>("Makro_Filename")->text(), name);
}
#endif

TEST_F(MainWindow, PathFieldsShowTheWholePathAsToolTip) {
    const QString longPath = "/home/service/Kunden/Muster GmbH/Anlage 7/Firmware/2026-12/zeko.h86";
    storeValue("FIRMWARE/Filename", longPath);
    openWindow();
    EXPECT_EQ(child<QLineEdit>("Firmware_Update_FileName")->toolTip(), longPath)
        << "from the store";
    for (const char* name : {"Firmware_Update_FileName", "FileSystem_Filename", "Makro_Filename",
                             "DDCFiles_Pathname"}) {
        // Each field gets a text of its own, so a tool tip left from before or taken from another
        // field would be noticed.
        child<QLineEdit>(name)->setText(longPath + name);
        EXPECT_EQ(child<QLineEdit>(name)->toolTip(), longPath + name) << name;
    }
}

TEST_F(MainWindow, UploadInfosChangesNothing) {
    openWindow();
    // A snapshot of the whole set of fields, compared as one value after the command.
    const Settings before = window->settingsFromWindow();
    child<QAction>("mnuDVILVDS_Infos")->trigger();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(port->written().empty());
    EXPECT_EQ(window->settingsFromWindow(), before);
    EXPECT_EQ(child<QLineEdit>("txtTerm")->text(), "");
    EXPECT_TRUE(window->isVisible());
}

// Closing through the window's close box and through "&Beenden" stores the same settings,
// and the next start shows them.
struct Closer {
    // Names the test and, through the output operator, appears in its failure messages.
    const char* name;
    // A plain function pointer is enough: the lambdas in the table capture nothing and convert to
    // it.
    void (*close)(frmKestavon&);
};
std::ostream& operator<<(std::ostream& os, const Closer& c) {
    return os << c.name;
}

class ClosingTheWindow : public WindowFixture, public ::testing::WithParamInterface<Closer> {};

TEST_P(ClosingTheWindow, StoresTheFieldsAsTheyStand) {
    openWindow();
    // Read through a QSettings of its own, so this looks at the file and not at values the window
    // holds in memory.
    EXPECT_TRUE(QSettings(iniPath(), QSettings::IniFormat).allKeys().isEmpty())
        << "start-up writes nothing";

    // From here on each value differs from the one a first run shows, so a field that is not
    // stored would come back as its default and be noticed.
    child<QLineEdit>("SerialComm_Port")->setText("4");
    // An empty field has to come back empty. If it were taken for a missing value, the next start
    // would show "3".
    child<QLineEdit>("SerialComm_Timeout")->setText("");
    child<QLineEdit>("SerialComm_ZEKONo")->setText("17");
    child<QCheckBox>("SerialComm_ParityNone")->setChecked(true);
    child<QRadioButton>("optBaudrate_3")->click();
    child<QLineEdit>("Firmware_Update_FileName")->setText("/tmp/fw.h86");
    child<QCheckBox>("Firmware_UpdateperRemote")->setChecked(true);
    child<QLineEdit>("FileSystem_Filename")->setText("C:\\fs\\board.ksf");
    child<QLineEdit>("Makro_Filename")->setText("");
    child<QLineEdit>("DDCFiles_Pathname")->setText("C:\\DDC\\");

    GetParam().close(*window);
    EXPECT_FALSE(window->isVisible());

    Settings expected;
    expected.port = "4";
    expected.timeout = "";
    expected.zekoNo = "17";
    expected.parityNone = 1;
    expected.baudrate = 3;
    expected.firmwareFile = "/tmp/fw.h86";
    expected.updatePerRemote = 1;
    expected.fileSystemFile = "C:\\fs\\board.ksf";
    expected.makroFile = "";
    expected.ddcPath = "C:\\DDC\\";
    QSettings stored(iniPath(), QSettings::IniFormat);
    // First the file alone is checked, then a new window made from it. A fault in storing can so
    // be told from one in showing.
    EXPECT_EQ(Settings::load(stored), expected);

    openWindow();
    EXPECT_EQ(window->settingsFromWindow(), expected);
    EXPECT_TRUE(child<QRadioButton>("optBaudrate_3")->isChecked());
    EXPECT_EQ(child<QLineEdit>("Makro_Filename")->text(), "");
    // The emptied macro field came back empty, so its entry has no file to show.
    EXPECT_FALSE(child<QAction>("mnuMakro_ShowFile")->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ClosingTheWindow,
    ::testing::Values(
        Closer{"CloseBox",
               [](frmKestavon& w) {
                   // a close request from the window system
                   QCoreApplication::postEvent(w.windowHandle(), new QCloseEvent);
                   // A posted event waits in the queue; this delivers it, and the window is closed
                   // when the call returns. `windowHandle()` is there because the window was shown
                   // before.
                   QCoreApplication::processEvents();
               }},
        Closer{"Beenden", [](frmKestavon& w) { w.findChild<QAction*>("mnuFileExit")->trigger(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, AFailedSaveIsReportedOnlyWhenTheSaveFailed) {
    // A line the store cannot read at start-up is no failure of the save.
    { test::writeFile(iniPath(), "[SERIALCOMM\nPORT=3\n"); }
    // The section header lacks its bracket, which QSettings remembers as a format error. A save
    // that merely looked at the error state afterwards would report this old error as its own.
    openWindow();
    child<QLineEdit>("SerialComm_Port")->setText("5");
    window->close();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value("SERIALCOMM/PORT"), "5");

    // A settings file that cannot be written is.
    QFile::remove(iniPath());
    // A folder in the file's place makes writing fail for every user, even one whom file
    // permissions do not stop.
    ASSERT_TRUE(QDir().mkdir(iniPath()));
    messages.clear();
    openWindow();
    window->close();
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared: it names the file, and the rest of the sentence is left open.
    EXPECT_TRUE(messages[0].startsWith("Die Einstellungen konnten nicht in \"" + iniPath()))
        << messages[0].toStdString();
}

#ifndef _WIN32
// A FIFO where the settings file belongs: the store would wait for a writer for ever, at
// start-up and again at close, and a save would replace the FIFO.
TEST_F(MainWindow, ASettingsFileThatIsNoRegularFileIsToldAndLeftAsItIs) {
    const test::Fifo fifo(iniPath());
    openWindowAsTheProgramDoes();
    EXPECT_EQ(messages, QStringList{"Die Einstellungsdatei \"" + iniPath() +
                                    "\" ist keine gewöhnliche Datei, sondern ein Gerät, eine "
                                    "Pipe oder ein Socket. Sie wird nicht gelesen; es gelten die "
                                    "Vorgaben. Beim Schließen werden die Einstellungen nicht "
                                    "gespeichert."});
    // With nothing read, the fields show the same values as on a first run.
    EXPECT_EQ(window->settingsFromWindow(), Settings::defaults());
    EXPECT_TRUE(window->isVisible());

    // Gives the window something worth saving, so that closing without writing is a decision and
    // not a lack of changes.
    child<QLineEdit>("SerialComm_Port")->setText("4");
    window->close();
    // The count includes the message from start-up: still 1 means that closing added none.
    EXPECT_EQ(messages.size(), 1) << "said once, at start-up";
    EXPECT_TRUE(fifo.standsAsItWas());
}

TEST_F(MainWindow, ASettingsFileReplacedByAFifoWhileTheWindowRunsIsNotWritten) {
    storeValue("SERIALCOMM/PORT", "3");
    openWindowAsTheProgramDoes();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(child<QLineEdit>("SerialComm_Port")->text(), "3");

    // The file was regular at start-up and is swapped while the window is open. Closing has to
    // look at the path again, as the earlier result no longer holds.
    ASSERT_TRUE(QFile::remove(iniPath()));
    const test::Fifo fifo(iniPath());
    window->close();
    EXPECT_EQ(messages, QStringList{"Die Einstellungen konnten nicht in \"" + iniPath() +
                                    "\" gespeichert werden: das ist keine gewöhnliche Datei, "
                                    "sondern ein Gerät, eine Pipe oder ein Socket."});
    EXPECT_TRUE(fifo.standsAsItWas());
}
#endif

TEST_F(MainWindow, AllBaudrateFlagsFalseLeavesEveryOptionClear) {
    for (int i = 0; i < 4; ++i) {
        // Flags stored as false differ from missing flags: with none stored, as on a first run,
        // 9600 is selected.
        storeValue(QStringLiteral("FIRMWARE/Baudrate%1").arg(i), "False");
    }
    openWindow();
    for (const char* name : {"optBaudrate_0", "optBaudrate_1", "optBaudrate_2", "optBaudrate_3"}) {
        EXPECT_FALSE(child<QRadioButton>(name)->isChecked()) << name;
    }
    // -1 stands for no selection; the options themselves count from 0 to 3.
    EXPECT_EQ(window->selectedBaudrate(), -1);

    // Also over a selection the window already shows.
    child<QRadioButton>("optBaudrate_1")->click();
    Settings none = window->settingsFromWindow();
    none.baudrate = -1;
    // Qt refuses to uncheck the selected button of an exclusive group with `setChecked(false)`.
    // Clearing a selection therefore takes more than setting the flag, which a fresh window with
    // nothing selected would not show.
    window->settingsToWindow(none);
    EXPECT_EQ(window->selectedBaudrate(), -1);
    EXPECT_FALSE(child<QRadioButton>("optBaudrate_1")->isChecked());
}

TEST_F(MainWindow, PanelReadsAndWritesTheWindowsControls) {
    openWindow();
    const std::pair<Field, const char*> fields[] = {
        {Field::SerialComm_Port, "SerialComm_Port"},
        {Field::SerialComm_Timeout, "SerialComm_Timeout"},
        {Field::SerialComm_ZEKONo, "SerialComm_ZEKONo"},
        {Field::Firmware_Update_FileName, "Firmware_Update_FileName"},
        {Field::FileSystem_Filename, "FileSystem_Filename"},
        {Field::Makro_Filename, "Makro_Filename"},
        {Field::DDCFiles_Pathname, "DDCFiles_Pathname"},
    };
    // The calls go through the interface the operations use, while the widgets are read directly.
    // Both directions are tested, since each could be wired to the wrong field.
    Panel& panel = *window;
    for (const auto& [f, name] : fields) {
        panel.setFieldText(f, QString("value of ") + name);
        EXPECT_EQ(child<QLineEdit>(name)->text(), QString("value of ") + name);
        child<QLineEdit>(name)->setText(QString("typed into ") + name);
        EXPECT_EQ(panel.fieldText(f), QString("typed into ") + name);
    }

    child<QCheckBox>("SerialComm_ParityNone")->setChecked(true);
    // The state is a number, 1 for ticked and 0 for clear. The second box is read at once, to see
    // that the two are not mixed up.
    EXPECT_EQ(panel.checkState(CheckBox::SerialComm_ParityNone), 1);
    EXPECT_EQ(panel.checkState(CheckBox::Firmware_UpdateperRemote), 0);
    child<QCheckBox>("Firmware_UpdateperRemote")->setChecked(true);
    EXPECT_EQ(panel.checkState(CheckBox::Firmware_UpdateperRemote), 1);

    child<QRadioButton>("optBaudrate_2")->click();
    EXPECT_EQ(panel.selectedBaudrate(), 2);
    EXPECT_FALSE(child<QRadioButton>("optBaudrate_0")->isChecked());

    panel.setTerm(":10000000");
    EXPECT_EQ(child<QLineEdit>("txtTerm")->text(), ":10000000");

    auto* bar = child<QProgressBar>("Firmware_Update_ProgressBar");
    panel.setProgressRange(0.0f, 2480.0f);
    // The panel takes fractions, the bar whole numbers. 1239.6 becomes 1240, so the value is
    // rounded; cutting it off would give 1239.
    panel.setProgressValue(1239.6f);
    EXPECT_EQ(bar->maximum(), 2480);
    EXPECT_EQ(bar->value(), 1240);
    panel.setProgressValue(0.0f);
    EXPECT_EQ(bar->value(), 0);
    // An empty file: an empty bar, not the busy indicator a range of 0 to 0 would give.
    panel.setProgressRange(0.0f, 0.0f);
    // The value lies beyond the range just set. QProgressBar ignores such a value, so the bar is
    // full only if the window limits the value first.
    panel.setProgressValue(2.0f);
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MainWindow, RemoteKeysSendTheirCommandToTheDeviceNumber) {
    openWindow();
    // The eighth byte is the sum of the five before it: for btn_KeyUp 01 + 8B + 20 + 00 + 00 = AC.
    // Only the command byte and this sum change from key to key.
    const std::pair<const char*, Bytes> keys[] = {
        {"btn_KeyUp", {0xAA, 0x55, 0x01, 0x8B, 0x20, 0x00, 0x00, 0xAC, 0xFF, 0x00}},
        {"btn_KeyOk", {0xAA, 0x55, 0x01, 0x8C, 0x20, 0x00, 0x00, 0xAD, 0xFF, 0x00}},
        {"btn_KeyDown", {0xAA, 0x55, 0x01, 0x8D, 0x20, 0x00, 0x00, 0xAE, 0xFF, 0x00}},
        {"btn_KeyLeft", {0xAA, 0x55, 0x01, 0xB6, 0x20, 0x00, 0x00, 0xD7, 0xFF, 0x00}},
        {"btn_KeyRight", {0xAA, 0x55, 0x01, 0xB7, 0x20, 0x00, 0x00, 0xD8, 0xFF, 0x00}},
    };
    for (const auto& [name, frame] : keys) {
        // Emptied on each round, so the comparison sees the frame of this key alone.
        port->written().clear();
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
        EXPECT_EQ(port->written(), frame) << name;
        // A key opens the port and closes it again even when no answer comes, so the next round
        // starts from a closed port.
        EXPECT_FALSE(port->isOpen()) << name;
        // The window keeps what the key did: no answer, no success.
        EXPECT_FALSE(window->lastOutcome().ok()) << name;
        EXPECT_EQ(window->lastOutcome().reply, (Reply{1, 0})) << name;
        EXPECT_EQ(statusPanel(1), "Fehler: keine Antwort von ZEKO Nr 1") << name;
    }
    EXPECT_TRUE(messages.isEmpty()) << "no answer: nothing shown";
}

TEST_F(MainWindow, DoubleClickOnDeviceNumberAsksTheBoard) {
    openWindow();
    // A number that is neither the default nor the one the board answers, so the 3 at the end can
    // only come from the reply.
    child<QLineEdit>("SerialComm_ZEKONo")->setText("9");
    port->onWrite = [this](const Bytes& written) {
        // `written` grows with each write, so the board answers once, when all ten bytes of the
        // question have gone out.
        if (written.size() == 10) {
            // value 0x1203: the board's number is the low byte
            for (uint8_t b : {0xAA, 0x55, 0x00, 0x00, 0x50, 0x03, 0x12, 0x65, 0xFE, 0x00}) {
                // The value's low byte comes first: 03, then 12, make 0x1203, and its low byte 3
                // is what the field shows afterwards.
                port->injectInput({b});
            }
        }
    };
    QTest::mouseDClick(child<QLineEdit>("SerialComm_ZEKONo"), Qt::LeftButton);
    // The third byte is 00 although the field says 9: the question does not go to the number in
    // the field. The eighth byte is again a sum, 50 + 55 = A5.
    EXPECT_EQ(port->written(), (Bytes{0xAA, 0x55, 0x00, 0x00, 0x50, 0x00, 0x55, 0xA5, 0xFF, 0x00}));
    EXPECT_EQ(child<QLineEdit>("SerialComm_ZEKONo")->text(), "3");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window->lastOutcome().ok());
    EXPECT_EQ(window->lastOutcome().deviceNo, 3);
    EXPECT_EQ(statusPanel(1), "fertig: ZEKO Nr 3");
}

TEST_F(MainWindow, RemoteKeyOnAMissingPortShowsOneMessageAndTheWindowGoesOn) {
    storeValue("SERIALCOMM/PORT", "7");
    // The real port class with port 7 mapped to a path that does not exist, so the error comes
    // from an actual attempt to open it.
    openWindow(std::make_unique<DeviceSerialPort>(PortMap({{7, dir.filePath("kein-geraet")}})));

    QTest::mouseClick(child<QPushButton>("btn_KeyUp"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("COM7")) << messages[0].toStdString();
    // The outcome keeps the same text that was shown, and the status bar repeats it after "Fehler:
    // ".
    EXPECT_EQ(window->lastOutcome().messages, messages);
    EXPECT_EQ(statusPanel(1), "Fehler: " + messages[0]);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->link().Serialcomm().isOpen());

    // A second key gives a second message, so the failed first one has left nothing behind that
    // would block or silence it.
    QTest::mouseClick(child<QPushButton>("btn_KeyOk"), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(window->inputBlocker().operationRunning());
}

TEST_F(MainWindow, AFailureLeavingAnEventHandlerIsShownAndTheWindowGoesOn) {
    openWindow();
    window->runEvent([] { throw KestavonError("Die Datei \"C:\\fw.h86\" fehlt."); });
    window->runEvent([] { throw std::runtime_error("bad thing"); });
    // `std::bad_alloc` is a `std::exception` too. It gets its own sentence only if it is caught
    // ahead of the general case.
    window->runEvent([] { throw std::bad_alloc(); });
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], "Die Datei \"C:\\fw.h86\" fehlt.");
    EXPECT_TRUE(messages[1].startsWith("Unerwarteter Fehler")) << messages[1].toStdString();
    EXPECT_TRUE(messages[1].contains("bad thing"));
    EXPECT_EQ(messages[2], "Für diesen Befehl reicht der Arbeitsspeicher nicht. Er wurde "
                           "abgebrochen.");
    EXPECT_TRUE(window->isVisible());
    // The exception has passed through the handler, yet the input block has ended; otherwise the
    // window would take no more clicks.
    EXPECT_FALSE(window->inputBlocker().operationRunning());
}

TEST_F(MainWindow, FirmwareUpdateRunsFromTheMenuAtTheChosenRate) {
    // Two lines of Intel HEX: three data bytes and the end record. The last byte makes a line sum
    // to zero: 03 + 00 + 30 + 00 + 02 + 33 + 7A = E2, and E2 + 1E = 100.
    test::writeFile(dir.filePath("fw.h86"), ":0300300002337A1E\r\n:00000001FF\r\n");
    openWindow();
    child<QLineEdit>("Firmware_Update_FileName")->setText(dir.filePath("fw.h86"));
    child<QRadioButton>("optBaudrate_3")->setChecked(true);
    // The board acknowledges every record (length byte + 5 bytes) with FF, once the program
    // waits for it.
    size_t recordStart = 0;
    // Set by `onWrite` and used up by `onWait`, so the answer arrives when the program is waiting
    // for it and not in the middle of its write.
    bool recordComplete = false;
    port->onWrite = [&](const Bytes& written) {
        // The byte at `recordStart` is the length. With 03 the record is complete after 8 bytes,
        // with 00 after 5. The test is an equality, so the record's end has to coincide with the
        // end of a write.
        if (written.size() - recordStart == written[recordStart] + 5u) {
            recordStart = written.size();
            recordComplete = true;
        }
    };
    port->onWait = [&] {
        // Reads and clears the flag in one step: one record gets one FF, however often the program
        // waits.
        if (std::exchange(recordComplete, false)) {
            port->answerAfterLine({0xFF});
        }
    };
    QStringList termTexts;
    QObject::connect(child<QLineEdit>("txtTerm"), &QLineEdit::textChanged,
                     [&](const QString& text) { termTexts << text; });
    // What is painted of the display while the update runs, not only set.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Outside the operation the description is empty, so paints before and after the update are
    // not counted. The window has to be exposed by now, as Qt sends no paint events to a hidden
    // one.
    EventLog paints(child<QLineEdit>("txtTerm"), QEvent::Paint, [&] {
        return window->inputBlocker().operationRunning() ? child<QLineEdit>("txtTerm")->text()
                                                         : QString();
    });

    // The update runs to its end inside this call; the checks that follow need no further waiting.
    child<QAction>("mnuFirmware_Update")->trigger();

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // Lines that follow each other within a frame are not all painted; the last one is.
    ASSERT_FALSE(termTexts.isEmpty());
    EXPECT_EQ(termTexts.last(), "# 2> :00000001FF");
    for (const QString& text : termTexts) {
        EXPECT_TRUE(text == "# 1> :0300300002337A1E" || text == "# 2> :00000001FF")
            << text.toStdString();
    }
    // The display is painted while the update runs, each line it shows once.
    EXPECT_FALSE(paints.seen.isEmpty());
    // A set drops repeats, so equal sizes mean that no line was painted twice.
    EXPECT_EQ(paints.seen.size(), QSet<QString>(paints.seen.begin(), paints.seen.end()).size())
        << paints.seen.join('\n').toStdString();
    EXPECT_EQ(child<QProgressBar>("Firmware_Update_ProgressBar")->value(), 0);
    // The port is opened at 9600 and changed to the chosen rate while open. optBaudrate_3 stands
    // for 115200.
    EXPECT_EQ(port->portLog(), (QStringList{"open 9600,e,8,1", "switch 115200,e,8,1", "close"}));
    // 8 and 5 bytes are the two lines of the file, length plus five each. The two nines are what
    // the program sends in addition, which makes 31.
    EXPECT_EQ(port->written().size(), 9u + 8u + 9u + 5u);
    EXPECT_FALSE(window->inputBlocker().operationRunning());
}

TEST_F(MainWindow, DdcDownloadsRunFromTheirMenus) {
    test::writeFile(dir.filePath("x00_edid.bin"), QByteArray(128, '\x5A'));
    openWindow();
    child<QLineEdit>("FileSystem_Filename")->setText(dir.filePath("x00_edid.bin"));
    child<QLineEdit>("DDCFiles_Pathname")->setText(dir.path() + "/");

    // The byte download: the board echoes every byte.
    port->onWrite = [&](const Bytes& written) { port->answerAfterLine({written.back()}); };
    child<QAction>("mnuFileSystem_DDCDownload")->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The bytes go out as they stand in the file, with no frame around them: 128 in, 128 out.
    EXPECT_EQ(port->written(), Bytes(128, 0x5A));
    EXPECT_EQ(statusPanel(1), "fertig: 128 Bytes gesendet");
    EXPECT_EQ(statusPanel(2), "COM1 9600,e,8,1");

    // The block download: the board acknowledges every 12-byte record with FA.
    port->written().clear();
    // Both logs start again, so the checks below see the block download alone. The count of
    // written bytes also has to begin at 0 for the division by 12 to mark the records.
    port->clearPortLog();
    port->onWrite = [&](const Bytes& written) {
        if (written.size() % 12 == 0) {
            port->answerAfterLine({0xFA});
        }
    };
    child<QAction>("mnuDVILVDS_Download")->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The 128 bytes of the file take 16 records of 12 bytes, 192 on the line.
    EXPECT_EQ(port->written().size(), 16u * 12u);
    // Opened without parity although the parity box is clear, where the byte download before it
    // showed even parity.
    EXPECT_EQ(port->portLog(), (QStringList{"open 9600,n,8,1", "close"}));
    EXPECT_EQ(child<QLineEdit>("txtTerm")->text(), "Übertragene DDC Datensätze:  1");
    EXPECT_EQ(statusPanel(1), "fertig: 1 Block gesendet");
    // The bar is back at 0 when the download is over, as after a firmware update.
    EXPECT_EQ(child<QProgressBar>("Firmware_Update_ProgressBar")->value(), 0);
    EXPECT_FALSE(window->inputBlocker().operationRunning());
}

} // namespace
} // namespace kestavon::test
