// d&viLVDS/TTL > Download: the block files of the DDC folder go to the board as 12-byte
// records at 9600,n,8,1 (DviLvdsRecord.h), each acknowledged with one byte.
//
// Block n of the board's DDC memory comes from the file x<NN>_*.bin of the folder (NN: n as
// two hexadecimal digits) and goes out as 16 records of 8 data bytes.
#pragma once

#include "CommLink.h"
#include "DviLvdsRecord.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kestavon {

// The block a file name x<NN>_*.bin stands for, compared without regard to case; none for any
// other name.
std::optional<int> blockOfFileName(const QString& name);

// The block file of each block in `folder` (the text of DDCFiles_Pathname, with or without
// a final separator), an empty text where there is none. The file of block n is the first,
// in name order, ordinary file whose name matches x<NN>_*.bin without regard to case; hidden
// files and folders do not count. Throws KestavonError naming the folder when the text is
// empty or names no folder that can be read.
std::array<QString, dvi::blockCount> findBlockFiles(const QString& folder);

// Sends the block files of DDCFiles_Pathname and ends with "Übertragene DDC Datensätze:" and
// the count of files sent whole in txtTerm (not a file whose last answer is in doubt: surplus
// came in answer to the next record, or after it). A missing, rejecting or unexpected answer
// ends the download after its message; a file of another length than 128 bytes gets a message of
// its own and the next block follows. Any other failure sets txtTerm to "Fehler" and is
// shown. Nothing is thrown. The outcome's blocks: the files sent whole, as txtTerm counts them.
Outcome aDVILVDS_Download(CommLink& link);

} // namespace kestavon
