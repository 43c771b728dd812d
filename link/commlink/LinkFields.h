// The command link's setting fields as an operation reads them from the Panel, each at the
// moment it is needed: the link itself takes numbers and texts, never a field. A text that is
// no number throws KestavonError naming the field by its label.
#pragma once

#include "CommLink.h"
#include "Panel.h"

#include <QString>
#include <cstdint>

namespace kestavon {

// The one range of each field; a text outside it throws KestavonError naming the field and
// that range.
struct FieldRange {
    int32_t min;
    int32_t max;
};
// COM ports are counted from 1; the platforms number none above 255.
constexpr FieldRange portRange{1, 255};
// The command frame carries the device number in one byte; 0 addresses any board.
constexpr FieldRange zekoNoRange{0, 255};
// Whole seconds: a deadline of 0 would pass before any answer could come, and an hour is
// longer than any board takes for one answer.
constexpr FieldRange timeoutRange{1, 3600};

// SerialComm_Port: a COM port number.
int16_t portField(const Panel& panel);
// SerialComm_ZEKONo: the device number of the addressed board.
int16_t zekoNoField(const Panel& panel);
// SerialComm_Timeout: the reply time-out in seconds.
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
