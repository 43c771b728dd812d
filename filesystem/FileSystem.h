// The board's file system from the Filesystem menu: its records into the file-system file
// (upload) and back (download), erasing every record, and the write protection of the file.
// Every failure is shown to the user and recorded in the outcome; nothing is thrown.
#pragma once

#include "CommLink.h"
#include "Panel.h"

namespace kestavon {

// Filesystem > Upload: every record of the board in SerialComm_ZEKONo into the file named in
// FileSystem_Filename. The file is replaced only once every record has been read; until then,
// and after any failure, the previous file stays as it was. The outcome's records: how many
// went into the file.
Outcome aFileSystem_Upload(CommLink& link);

// Filesystem > Download: the records of the file into the board. A mode or video mode record
// replaces the board's records of its key word whose timing matches, any other record every
// record of its key word. A rejected command ends the download silently (the window shows
// nothing); the outcome fails then as well when the board did not answer a command properly,
// also a read or a deletion of the replacement search, whose answers the download itself
// passes over. Its records: the data lines sent.
//
// A file without a single data line (a binary file, one in UTF-16) gives the window its rewind
// pair and no message, as any file does; the command line refuses it before the port opens,
// so that a script learns that nothing was loaded.
enum class FileWithoutRecords { Sent, Refused };
Outcome aFileSystem_Download(CommLink& link,
                             FileWithoutRecords withoutRecords = FileWithoutRecords::Sent);

// Filesystem > Erase: deletes every record of the board and shows how many (the outcome's
// records). The outcome fails as well when the board did not answer a deletion properly (the
// window counts every deletion sent, answered or not).
Outcome aFileSystem_Erase(CommLink& link);

// The write protection of the file named in FileSystem_Filename, shown as the check mark of
// Filesystem > "Schreibschutz aktiviert". With `loadonly` false it is switched first. A name
// that names no file leaves the entry disabled and unchecked, without a message; the outcome
// fails then, and holds the file's state otherwise.
Outcome aFileSystem_ProtectFile(Panel& panel, bool loadonly);

// Protects the file named in FileSystem_Filename (`wanted` true) or lifts its protection,
// switching it only when its state differs. A file that is not there, or whose state does not
// change, is shown.
Outcome setFileProtection(Panel& panel, bool wanted);

// Whether the file is write-protected: no write permission for anyone (on Windows: its
// read-only attribute). The permission bits count, not whether this user could write.
bool isWriteProtected(const QString& path);

} // namespace kestavon
