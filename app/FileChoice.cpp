#include "FileChoice.h"

#include "FileAccess.h"
#include "FileName.h"
#include "KestavonError.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

namespace kestavon {

namespace {

// Qt's dialog looks for the chosen file by its own reading of the name, which loses a byte
// that is no UTF-8: it would refuse the preset "b\xE4r.ksm" as not there. Such a name is
// looked for by its bytes.
class RawNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (fileMode() == ExistingFile && files.size() == 1 && !isPlainFileName(files.front()) &&
            isRegularFile(files.front())) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

const QString QtFileDialog::title = QStringLiteral("DFÜ-Protokolldatei öffnen");
const QString QtFileDialog::defaultExtension = QStringLiteral("LOG");

QString GetComDlgFilename(FileDialog& dialog, const QString& filter, const QString& startname) {
    QString preset = startname;
    QString chosen;
    for (;;) {
        try {
            chosen = dialog.showOpen(preset, filter);
            break;
        } catch (const KestavonError&) {
            if (preset.isEmpty()) {
                return startname;
            }
            preset.clear();
        }
    }
    return chosen.isEmpty() ? startname : chosen;
}

QString cutToFolder(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
#else
    // A backslash may stand in a file's name here ("DDC\x00.bin" from a Windows zip): it
    // separates only in a Windows-style text without any slash ("C:\DDC", the first-start text).
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) {
        cut = path.lastIndexOf(QLatin1Char('\\'));
    }
#endif
    return cut < 0 ? path : path.left(cut + 1);
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString pattern = parts[i + 1];
#ifndef Q_OS_WIN
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
            description.replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
        }
#endif
        // The description names its patterns already ("Hex Dateien (*.h86)"); Qt reads them
        // from there.
        const QString inParentheses = QLatin1Char('(') + pattern + QLatin1Char(')');
        filters << (description.endsWith(inParentheses)
                        ? description
                        : description + QLatin1Char(' ') + inParentheses);
    }
    return filters;
}

QUrl fileUrl(const QString& path) {
#ifdef Q_OS_WIN
    return QUrl::fromLocalFile(path);
#else
    return QUrl::fromEncoded("file://" + fileNameBytes(path).toPercentEncoding("/"),
                             QUrl::StrictMode);
#endif
}

QString QtFileDialog::showOpen(const QString& fileName, const QString& filter) {
    RawNameFileDialog dialog(parent_, title);
    dialog.setObjectName(QStringLiteral("Dlg_Firmware_File"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only the file-system file may be new (the upload writes it). A firmware file, a macro
    // script or a file of the DDC folder must be there: a name mistyped in the dialog is
    // caught there and then, not at the next operation.
    dialog.setFileMode(filter == fileSystemFileFilter ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExtension);
    dialog.setNameFilters(qtNameFilters(filter));

    // The preset: a folder opens there; a file (there or not) opens in its folder with its
    // name filled in. A name that is no full path here, or whose folder is not there (such
    // as "C:\" on Linux) or has a name Qt cannot open (no UTF-8), opens the dialog in its own
    // folder with nothing filled in.
    const QString folder = folderOf(fileName);
    if (!QDir::isAbsolutePath(fileName)) {
        // nothing to preset
    } else if (pathState(fileName).isDir) {
        if (isPlainFileName(fileName)) {
            dialog.setDirectory(wholePath(fileName));
        }
    } else if (pathState(folder).isDir && isPlainFileName(folder)) {
        dialog.setDirectory(folder);
        dialog.selectFile(QFileInfo(fileName).fileName());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(fileNameFromQt(dialog.selectedFiles().constFirst()));
}

} // namespace kestavon
