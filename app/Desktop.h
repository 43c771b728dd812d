// What the window asks of the system it runs on: the error box, and a program that shows a
// text file (Notepad on Windows, else the desktop's default program for the file).
#pragma once

#include "FileAccess.h"

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace kestavon {

// The message box ShowErrMsg shows: title "Fehler", the information icon, OK; at least
// errorBoxMinimumWidth wide, so its title bar shows the title whole.
std::unique_ptr<QMessageBox> makeErrorBox(const QString& text, QWidget* parent);
int errorBoxMinimumWidth(const QWidget& box);

// Whether the viewer is handed a path in `state`: Notepad offers to create a missing file,
// the desktop's viewers cannot, and neither shows a folder.
bool viewerTakes(const PathState& state);

// Opens the file at the whole path `path` in the platform's viewer, without waiting; false
// when none could be started.
bool openWithDefaultProgram(const QString& path);

} // namespace kestavon
