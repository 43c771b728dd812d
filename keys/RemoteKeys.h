// The five remote-key buttons and the device-number query.
#pragma once

#include "CommLink.h"

namespace kestavon {

// Sends key command `cmdItem` (cmdKeyUp ...) to the board in SerialComm_ZEKONo inside an
// open/close of the main port. The reply is not looked at. A port that cannot be opened or
// a field that is no valid number is shown through ShowErrMsg; the port is closed after.
// Succeeds when the board replied correctly; the outcome holds the reply.
Outcome keyCommand(CommLink& link, uint16_t cmdItem);

// Asks the board on the line for its device number and writes it into SerialComm_ZEKONo
// ("0" when the board does not answer correctly), and into the outcome's deviceNo.
Outcome aSerialComm_QueryZEKONo(CommLink& link);

} // namespace kestavon
