// Choosing a file for a path field through the one open-file dialog Dlg_Firmware_File. The
// dialog sits behind an interface so that a test can stand in for the user.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace kestavon {

// The filters of the four choices: pairs of a description and a pattern, separated by "|";
// the first pair is offered first.
inline const QString firmwareFileFilter =
    QStringLiteral("Hex Dateien (*.h86)|*.h86|Alle Datein (*.*)|*.*");
inline const QString fileSystemFileFilter =
    QStringLiteral("File System Dateien (*.ksf)|*.ksf|Alle Datein (*.*)|*.*");
inline const QString makroFileFilter =
    QStringLiteral("Makro Script Dateien (*.ksm)|*.ksm|Alle Datein (*.*)|*.*");
inline const QString ddcFileFilter =
    QStringLiteral("DDC Binär Dateien (*.bin)|*.bin|Alle Datein (*.*)|*.*");
inline const QString secondaryLoaderFilter =
    QStringLiteral("Zweitlader Binär Dateien (*.bin)|*.bin|Alle Datein (*.*)|*.*");

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog modally with `fileName` preset and `filter` (pairs as above). Returns
    // the chosen file's full path, or the empty text when the user cancelled. Throws
    // KestavonError when the dialog cannot be shown with this preset.
    virtual QString showOpen(const QString& fileName, const QString& filter) = 0;
};

// The chosen file's path, or `startname` after a cancel. A dialog that cannot be shown with
// `startname` preset is shown once more with no preset; if that fails too, `startname`.
QString GetComDlgFilename(FileDialog& dialog, const QString& filter, const QString& startname);

// The path up to and including its last "\" or "/"; a path without one stays as it is.
QString cutToFolder(const QString& path);

// The filter as Qt's name filters: one "description (patterns)" per pair. Where "*.*" means
// every file (Windows), other systems need "*", which also matches names without a dot.
QStringList qtNameFilters(const QString& filter);

// The file URL of the whole path `path` for the desktop's opener, its bytes as they are
// (QUrl::fromLocalFile would write a byte that is no UTF-8 as the bytes of U+FFFD).
QUrl fileUrl(const QString& path);

// Qt's open-file dialog, titled "DFÜ-Protokolldatei öffnen", with the default extension "LOG"
// for a name typed without one. Any name may be chosen, also one of a file not there yet (an
// upload writes it). A preset whose name is no UTF-8 comes back as it was when it is taken, and
// a name from the desktop's own dialog means its file (fileNameFromQt()).
class QtFileDialog : public FileDialog {
public:
    explicit QtFileDialog(QWidget* parent) : parent_(parent) {}
    QString showOpen(const QString& fileName, const QString& filter) override;

    static const QString title;
    static const QString defaultExtension;

private:
    QWidget* parent_;
};

} // namespace kestavon
