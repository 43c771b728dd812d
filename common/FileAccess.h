// Opening the files the user names: only regular files are read, so no open can block on a
// FIFO or a device, and every failure is told in German, naming the file and the cause.
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>

namespace kestavon {

enum class FileUse { Read, Write };

// A regular file, or a symbolic link to one.
bool isRegularFile(const QString& path);

// A name that ends in a slash or a backslash names a folder on any system: "C:\" (the fields'
// first-start text) is no file to write, though Linux would take it for a file's name.
bool endsInSeparator(const QString& path);

// The German text for a file that could not be opened, read, written or replaced: the
// common causes (not named, not found, a folder, not a regular file, no permission) in
// words of their own, else the system's text `systemText`.
QString fileErrorText(const QString& path, FileUse use, const QString& systemText);

// Throws KestavonError with fileErrorText().
[[noreturn]] void throwFileError(const QString& path, FileUse use, const QString& systemText);

// Opens the regular file `path` for reading. Anything else (missing, a folder, a FIFO, a
// device, no permission) throws KestavonError naming the file, before anything is opened.
std::unique_ptr<QFile> openFileForReading(const QString& path);

// Opens the regular file `path` as openFileForReading does and copies it into a private
// temporary file, hands the copy to `check`, which reads it and throws to refuse it, and
// returns the copy open at its start again: what was checked is what is read next, whatever
// happens to the path or the file meanwhile. The copy goes when the returned file does.
// A copy that cannot be made throws KestavonError naming the file, the temporary folder and
// the cause (a full disk in words of its own).
std::unique_ptr<QFile> openCheckedFile(const QString& path,
                                       const std::function<void(QIODevice&)>& check);

// The same with the copy made in `copy`, a file open for reading and writing in `folder`
// (openCheckedFile's is a new file in the system's temporary folder).
std::unique_ptr<QFile> openCheckedFile(const QString& path,
                                       const std::function<void(QIODevice&)>& check,
                                       std::unique_ptr<QFile> copy, const QString& folder);

} // namespace kestavon
