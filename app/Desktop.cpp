#include "Desktop.h"

#include "FileChoice.h"
#include "Twips.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestavon {

std::unique_ptr<QMessageBox> makeErrorBox(const QString& text, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Fehler"),
                                             text, QMessageBox::Ok, parent);
    // A file name such as "<b>neu</b>.ksf" is shown as it is, not as rich text.
    box->setTextFormat(Qt::PlainText);
    // A box for a short text ("Timeout") is narrower than its title bar needs for "Fehler"
    // and the frame's buttons; a strut across the box's grid keeps it wide enough.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid != nullptr) {
        grid->addItem(new QSpacerItem(errorBoxMinimumWidth(*box), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

int errorBoxMinimumWidth(const QWidget& box) {
    constexpr int titleBarRoomTwips = 3600; // icon, close button and frame, with room to spare
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int title = QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("Fehler"));
    return title + twipsToPixelsX(box, titleBarRoomTwips);
}

bool viewerTakes(const PathState& state) {
#ifdef Q_OS_WIN
    return !state.exists || state.isFile;
#else
    return state.isFile;
#endif
}

bool openWithDefaultProgram(const QString& path) {
#ifdef Q_OS_WIN
    // Notepad of the Windows folder, by its whole path: a bare name is looked for in the
    // working folder first, where any "notepad.exe" may stand. The file name is one argument
    // of its own: no shell, blanks need no quotes.
    wchar_t windowsFolder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    const QString notepad = QString::fromWCharArray(windowsFolder, static_cast<qsizetype>(length)) +
                            QStringLiteral("\\notepad.exe");
    // The path in Windows' own form: Notepad takes "Z:/tmp/a.h86" for a name to look for.
    return QProcess::startDetached(notepad, {QDir::toNativeSeparators(path)});
#else
    return QDesktopServices::openUrl(fileUrl(path));
#endif
}

} // namespace kestavon
