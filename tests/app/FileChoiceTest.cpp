// Choosing the four path fields through the open-file dialog: a scripted dialog stands in for
// the user; the Qt dialog itself is checked for its title, filters and preset.
#include "FileChoice.h"

#include "FileName.h"
#include "KestavonError.h"
#include "ModalHelper.h"
#include "SecondaryBootStraps.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <deque>
#include <optional>

namespace kestavon::test {
namespace {

// Answers each showOpen with the next of `answers`: a path, "" for a cancel, nullopt for a
// dialog that cannot be shown with the preset. No answer left: a cancel.
class ScriptedDialog : public FileDialog {
public:
    // What one showOpen was given, kept so that tests can check the preset and the filter.
    struct Call {
        QString preset;
        QString filter;
    };

    QString showOpen(const QString& fileName, const QString& filter) override {
        // Recorded before the answer is looked at, so a call that ends in the exception counts as
        // well.
        calls.push_back({fileName, filter});
        if (answers.empty()) {
            return {};
        }
        // Copied out, because pop_front destroys the element that front() refers to.
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer) {
            throw KestavonError(QStringLiteral("Der Dialog lässt sich nicht zeigen."));
        }
        return *answer;
    }

    std::deque<std::optional<QString>> answers;
    std::vector<Call> calls;
};

// A window whose file dialog is replaced by the scripted one. A test fills dialog->answers,
// triggers a menu entry or a double-click, then reads the field and the recorded calls.
class FileChoice : public WindowFixture {
protected:
    // The window takes ownership of the dialog; the raw pointer stays behind for the test to
    // script it. Settings a test needs at start-up have to be stored before this call.
    frmKestavon& openWithDialog() {
        openWindow();
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        window->setFileDialog(std::move(scripted));
        return *window;
    }

    ScriptedDialog* dialog = nullptr;
};

// One path field: the object names of its menu entry and line edit, the filter expected, the path
// the dialog returns and the text the field should then hold.
struct Choice {
    const char* entry;
    const char* field;
    const QString& filter;
    const char* chosen;
    const char* fieldAfter;
};

// Three fields take the chosen path as it is. The DDC field holds a folder, so
// "/daten/ddc/block01.bin" is cut after its last slash to "/daten/ddc/".
const Choice choices[] = {
    {"mnuFirmware_Filename", "Firmware_Update_FileName", firmwareFileFilter, "/daten/fw.h86",
     "/daten/fw.h86"},
    {"mnuFileSystem_Filename", "FileSystem_Filename", fileSystemFileFilter, "/daten/board.ksf",
     "/daten/board.ksf"},
    {"mnuMakro_Filename", "Makro_Filename", makroFileFilter, "/daten/m.ksm", "/daten/m.ksm"},
    {"mnuDVILVDS_Path", "DDCFiles_Pathname", ddcFileFilter, "/daten/ddc/block01.bin",
     "/daten/ddc/"},
#ifndef Q_OS_WIN
    // A backslash in a file's name is no folder's end.
    {"mnuDVILVDS_Path", "DDCFiles_Pathname", ddcFileFilter, "/daten/ddc/DDC\\x00_edid.bin",
     "/daten/ddc/"},
#endif
};

TEST_F(FileChoice, MenuEntryAndDoubleClickFillTheFieldWithTheChosenFile) {
    openWithDialog();
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.entry);
        auto* field = child<QLineEdit>(c.field);
        field->setText("C:\\alt\\start.x");
        // One dialog serves all rows, so the calls of the row before must go, or the counts below
        // would be wrong.
        dialog->calls.clear();
        dialog->answers = {QString(c.chosen)};
        child<QAction>(c.entry)->trigger();
        EXPECT_EQ(field->text(), c.fieldAfter);
        ASSERT_EQ(dialog->calls.size(), 1u);
        // The text that stood in the field is handed to the dialog as its preset, even where it is
        // no path on this platform.
        EXPECT_EQ(dialog->calls[0].preset, "C:\\alt\\start.x");
        EXPECT_EQ(dialog->calls[0].filter, c.filter);

        field->setText("/vorher");
        dialog->answers = {QString(c.chosen)};
        QTest::mouseDClick(field, Qt::LeftButton);
        EXPECT_EQ(field->text(), c.fieldAfter);
        // One call from the menu entry and one from the double-click; a double-click that opened
        // the dialog twice would give three.
        EXPECT_EQ(dialog->calls.size(), 2u);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// No answers are scripted in this test, so each showOpen counts as a cancel.
TEST_F(FileChoice, ACancelKeepsTheFieldButTheDdcFolderIsCutAnyway) {
    openWithDialog();
    const std::pair<const char*, const char*> kept[] = {
        {"Firmware_Update_FileName", "C:\\fw.h86"},
        {"FileSystem_Filename", "/daten/board.ksf"},
        {"Makro_Filename", ""},
    };
    // In the same order as the list above: the loop pairs the two by index.
    const std::pair<const char*, const char*> entries[] = {
        {"Firmware_Update_FileName", "mnuFirmware_Filename"},
        {"FileSystem_Filename", "mnuFileSystem_Filename"},
        {"Makro_Filename", "mnuMakro_Filename"},
    };
    for (size_t i = 0; i < std::size(kept); ++i) {
        child<QLineEdit>(kept[i].first)->setText(kept[i].second);
        child<QAction>(entries[i].second)->trigger();
        EXPECT_EQ(child<QLineEdit>(kept[i].first)->text(), kept[i].second);
    }

    // The cut falls after the last slash or backslash, though nothing was chosen: "C:\DDC" loses
    // "DDC", while "C:\DDC\" already ends in a separator and stays. A text without a separator,
    // such as "ddc", stays as well.
    const std::pair<const char*, const char*> ddc[] = {
        {"C:\\DDC", "C:\\"},
        {"C:\\DDC\\", "C:\\DDC\\"},
        {"/daten/ddc", "/daten/"},
        {"ddc", "ddc"},
        {"", ""},
    };
    for (const auto& [before, after] : ddc) {
        child<QLineEdit>("DDCFiles_Pathname")->setText(before);
        child<QAction>("mnuDVILVDS_Path")->trigger();
        EXPECT_EQ(child<QLineEdit>("DDCFiles_Pathname")->text(), after) << before;
    }
}

// Needs no window: the function is called directly with a scripted dialog and the old name
// "/alt.h86".
TEST(GetComDlgFilename, ADialogThatCannotTakeThePresetIsShownWithoutOne) {
    struct Case {
        std::vector<std::optional<QString>> answers;
        QString result;
        QStringList presets;
    };
    // In the third row the first call throws, the second comes with an empty preset and its answer
    // is taken. In the last row both throw: the old name comes back and there is no third try. A
    // cancel also gives back the old name, never an empty text.
    const Case cases[] = {
        {{QString("/neu.h86")}, "/neu.h86", {"/alt.h86"}},
        {{QString()}, "/alt.h86", {"/alt.h86"}},
        {{std::nullopt, QString("/neu.h86")}, "/neu.h86", {"/alt.h86", ""}},
        {{std::nullopt, QString()}, "/alt.h86", {"/alt.h86", ""}},
        {{std::nullopt, std::nullopt}, "/alt.h86", {"/alt.h86", ""}},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that neither answers nor calls carry over.
        ScriptedDialog dialog;
        dialog.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(GetComDlgFilename(dialog, firmwareFileFilter, "/alt.h86"), c.result);
        QStringList presets;
        for (const auto& call : dialog.calls) {
            presets << call.preset;
        }
        EXPECT_EQ(presets, c.presets);
    }
}

TEST_F(FileChoice, AfterAChoiceTheMenusAndMacroButtonsFollowTheFields) {
    storeValue("FIRMWARE/Filename", "");
    openWithDialog();
    auto* firmwareShow = child<QAction>("mnuFirmware_ShowFile");
    ASSERT_FALSE(firmwareShow->isEnabled());
    dialog->answers = {QString("/daten/fw.h86")};
    child<QAction>("mnuFirmware_Filename")->trigger();
    EXPECT_TRUE(firmwareShow->isEnabled());

    // An emptied field disables its entry at the next choice, even a cancelled one.
    child<QLineEdit>("FileSystem_Filename")->setText("");
    child<QAction>("mnuFileSystem_Filename")->trigger();
    EXPECT_FALSE(child<QAction>("mnuFileSystem_ShowFile")->isEnabled());

    // A new script: the buttons show its macros, each from its first one again.
    const QString script = dir.filePath("neu.ksm");
    {
        test::writeFile(
            script, "MAKRO1: <eins>\r\n:1:1:1\r\nMAKRO1: <zwei>\r\n:1:2:2\r\nMAKRO5: <fuenf>\r\n");
    }
    EXPECT_EQ(child<QPushButton>("btn_Macro_0")->text(), "MAKRO1: <LEER>");
    dialog->answers = {script};
    child<QAction>("mnuMakro_Filename")->trigger();
    EXPECT_EQ(child<QPushButton>("btn_Macro_0")->text(), "MAKRO1: <eins> #1");
    EXPECT_EQ(child<QPushButton>("btn_Macro_4")->text(), "MAKRO5: <fuenf> #1");
    window->setMacroCaption(0, "MAKRO1: <zwei> #2");
    window->macroCounters()[0] = 1;
    child<QAction>("mnuMakro_Filename")->trigger(); // cancelled
    EXPECT_EQ(child<QPushButton>("btn_Macro_0")->text(), "MAKRO1: <eins> #1");
    EXPECT_EQ(window->macroCounters()[0], 0);
}

TEST_F(FileChoice, ChoosingAReadOnlyFileChecksTheWriteProtectEntry) {
    const QString path = dir.filePath("board.ksf");
    { test::writeFile(path, QByteArray()); }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    openWithDialog();
    auto* entry = child<QAction>("mnuFileSystem_WriteProtect");
    EXPECT_FALSE(entry->isEnabled()) << "the first start names no file";
    dialog->answers = {path};
    child<QAction>("mnuFileSystem_Filename")->trigger();
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(entry->isChecked());
}

TEST_F(FileChoice, StartUpLoadsTheMacroButtonsAndAClickSendsTheMacro) {
    const QString script = dir.filePath("start.ksm");
    { test::writeFile(script, "MAKRO2: <hoch>\r\n:1:0x208B:0\r\n"); }
    storeValue("MAKROS/Filename", script);
    openWindow();
    EXPECT_EQ(child<QPushButton>("btn_Macro_0")->text(), "MAKRO1: <LEER>");
    EXPECT_EQ(child<QPushButton>("btn_Macro_1")->text(), "MAKRO2: <hoch> #1");

    QTest::mouseClick(child<QPushButton>("btn_Macro_1"), Qt::LeftButton);
    EXPECT_EQ(port->written(),
              (std::vector<uint8_t>{0xAA, 0x55, 0x01, 0x8B, 0x20, 0x00, 0x00, 0xAC, 0xFF, 0x00}));
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST(QtFileDialog, FiltersInQtsForm) {
#ifdef Q_OS_WIN
    const QString allFiles = "Alle Datein (*.*)"; // every file there, as on Windows
#else
    const QString allFiles = "Alle Datein (*)"; // "*.*" here would leave out names without a dot
#endif
    EXPECT_EQ(qtNameFilters(firmwareFileFilter), (QStringList{"Hex Dateien (*.h86)", allFiles}));
    EXPECT_EQ(qtNameFilters(ddcFileFilter), (QStringList{"DDC Binär Dateien (*.bin)", allFiles}));
}

TEST(QtFileDialog, OpensWithTitleFiltersAndPresetAndGivesThePathBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("makros.ksm");
    test::writeFile(path, QByteArray());

    QtFileDialog dialog(nullptr);
    whenModalShown([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), "DFÜ-Protokolldatei öffnen");
        EXPECT_EQ(fd->nameFilters(), qtNameFilters(makroFileFilter));
        EXPECT_EQ(fd->selectedNameFilter(), "Makro Script Dateien (*.ksm)");
        EXPECT_EQ(fd->defaultSuffix(), "LOG");
        EXPECT_EQ(fd->selectedFiles(), QStringList{path});
        EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFile);
        static_cast<QDialog*>(fd)->accept(); // as the open button does
    });
    // The path in the system's own form (backslashes on Windows), as the fields show it.
    EXPECT_EQ(dialog.showOpen(path, makroFileFilter), QDir::toNativeSeparators(path));

    // The file-system file may be a new one: the upload writes it.
    const QString newFile = dir.filePath("new.ksf");
    whenModalShown([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->fileMode(), QFileDialog::AnyFile);
        fd->selectFile(newFile);
        static_cast<QDialog*>(fd)->accept();
    });
    EXPECT_EQ(dialog.showOpen(newFile, fileSystemFileFilter), QDir::toNativeSeparators(newFile));

    // A preset that is no path here opens the dialog with nothing filled in; a cancel gives
    // the empty text.
    whenModalShown([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        for (const QString& selected : fd->selectedFiles()) {
            EXPECT_FALSE(selected.contains("C:\\")) << selected.toStdString();
        }
        fd->reject();
    });
    EXPECT_EQ(dialog.showOpen("C:\\", makroFileFilter), "");
}

#ifndef Q_OS_WIN
// Qt's dialog looks for a file by a name of its own, which loses a byte that is no UTF-8: a
// preset of such a name is taken by the open button as it stands, for a file that must be
// there and for the file-system file alike.
TEST(QtFileDialog, APresetWhoseNameIsNoUtf8ComesBackByteForByte) {
    RawNamesDir dir;
    const QString script = fileNameFromBytes(dir.bytes("b\xe4r.ksm"));
    writeRawFile(fileNameBytes(script), {});
    const QString records = fileNameFromBytes(dir.bytes("b\xe4r.ksf")); // not there yet

    QtFileDialog dialog(nullptr);
    for (const auto& [preset, filter] :
         {std::pair{script, makroFileFilter}, std::pair{records, fileSystemFileFilter}}) {
        whenModalShown([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            // Qt's refusal is a message box of its own.
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << box->text().toStdString();
                    box->close();
                }
            });
            QMetaObject::invokeMethod(fd, "accept"); // as the open button does
            if (fd->isVisible()) {
                ADD_FAILURE() << "the dialog refused its preset";
                fd->reject();
            }
        });
        EXPECT_EQ(fileNameBytes(dialog.showOpen(preset, filter)), fileNameBytes(preset));
    }
}
#endif

// Bootstrap > Zweitlader wählen...: no field shows the loader, so the choice is stored at
// once; a file the bootstrap could not send is refused by name and not stored; a cancel
// keeps the setting.
TEST_F(FileChoice, TheSecondaryLoaderIsChosenStoredAndCheckedAtOnce) {
    const QString loader = dir.filePath("loader.bin");
    test::writeFile(loader, QByteArray(100, '\x5a'));
    const QString tooLong = dir.filePath("long.bin");
    test::writeFile(tooLong, QByteArray(maxSecondaryLength + 1, '\x5a'));
    openWithDialog();
    const auto stored = [this] {
        return QSettings(iniPath(), QSettings::IniFormat)
            .value("BOOTSTRAP/SecondaryLoader")
            .toString();
    };

    dialog->answers = {loader};
    child<QAction>("mnuBootstrapSecondaryLoader")->trigger();
    EXPECT_EQ(stored(), loader);
    ASSERT_EQ(dialog->calls.size(), 1u);
    EXPECT_EQ(dialog->calls[0].filter, secondaryLoaderFilter);

    dialog->answers = {tooLong};
    child<QAction>("mnuBootstrapSecondaryLoader")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(tooLong)) << messages[0].toStdString();
    EXPECT_EQ(stored(), loader);

    dialog->answers = {}; // cancelled
    child<QAction>("mnuBootstrapSecondaryLoader")->trigger();
    EXPECT_EQ(dialog->calls.back().preset, loader);
    EXPECT_EQ(stored(), loader);
}

} // namespace
} // namespace kestavon::test
