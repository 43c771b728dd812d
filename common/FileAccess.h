// Opening the files the user names: only regular files are read, so no open can block on a
// FIFO or a device, and every failure is told in German, naming the file and the cause.
// Every name reaches the system byte for byte (FileName.h), also one that is no UTF-8.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kestavon {

enum class FileUse { Read, Write };

// What the system says of a path, following symbolic links; all false where there is
// nothing.
struct PathState {
    bool exists = false;
    bool isDir = false;
    bool isFile = false; // a regular file
    bool readable = false;
    bool writable = false;
    bool searchable = false; // a folder whose entries may be opened
    qint64 size = 0;
};
PathState pathState(const QString& path);

// A regular file, or a symbolic link to one.
bool isRegularFile(const QString& path);

// The whole path of `path`, the working folder before a relative one, "." and ".." taken out
// of the text; and the whole path of the folder that holds it.
QString wholePath(const QString& path);
QString folderOf(const QString& path);

// The names of the regular files in `folder` (links to one too), in no particular order.
// Hidden files (a leading dot) are left out. Empty when the folder cannot be read.
QStringList regularFilesIn(const QString& folder);

// The file that a name from Qt means (the desktop's file dialog): Qt gives each byte of a name
// that is no UTF-8 as U+FFFD. Where `name` names nothing, each of its parts with a U+FFFD is
// taken for the one entry of its folder that Qt would give so; where no entry or more than
// one would, `name` stays as it is.
QString fileNameFromQt(const QString& name);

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

// The new content of the file `path`, written to a temporary file beside it (beside the file
// a symbolic link points to) that takes its place on commit(), with the old file's
// permissions. Until then the old file stays as it is; without commit() the temporary file
// goes again. Failures throw KestavonError naming `path`.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    QIODevice& device();
    void commit();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace kestavon
