// Filesystem > DDC Download: a file goes to the board as a plain byte stream on the main
// port, and the board echoes each byte before the next one leaves.
#pragma once

#include "CommLink.h"

namespace kestavon {

// Sends the file named in FileSystem_Filename. A missing, late, doubled or different echo
// ends the transfer with "Timeout" or "Kommunikationsfehler", followed by "Fehlerhafte Anzahl
// an Bytes übertragen"; the bytes sent so far stay sent. Every failure is shown to the user;
// nothing is thrown. The outcome's bytesAcknowledged: the bytes the board echoed.
Outcome aFileSystem_DDCDownload(CommLink& link);

} // namespace kestavon
