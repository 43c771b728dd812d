// The command link's setting fields as an operation reads them from the Panel, each at the
// moment it is needed: the link itself takes numbers and texts, never a field. A text that is
// no number throws KestavonError naming the field by its label.
#pragma once

#include "CommLink.h"
#include "Panel.h"

#include <QString>
#include <cstdint>

namespace kestavon {

// SerialComm_Port: a COM port number; ports are counted from 1, the control refuses anything
// else.
int16_t portField(const Panel& panel);
// SerialComm_ZEKONo as a 16-bit whole number.
int16_t zekoNoField(const Panel& panel);
// SerialComm_Timeout as a 32-bit whole number of seconds.
int32_t timeoutField(const Panel& panel);

// Opens the main port of `link` as the port in SerialComm_Port with `settings`
// (CommLink::openMainPort). A port text that is no number throws KestavonError, and the port
// is closed then too.
void openMainPort(CommLink& link, const QString& settings);

// Opens the main port of `link` for the command link: the port in SerialComm_Port with
// "9600,n,8,1" when SerialComm_ParityNone is ticked, else "9600,e,8,1". Failures throw
// KestavonError; the port is closed then. (Every operation closes it with closeMainPort.)
void openCommandLink(CommLink& link);

} // namespace kestavon
