// One item of a macro script (".ksm") as a command: ":dev:cmd:value".
//
// A command item is an item that, with its blanks and any "//" comment cut off, begins with
// a colon. After the colon stand up to three fields, each a run of the characters 0-9, a-f,
// A-F, x and X; every other character separates fields (colons, blanks, "/", "-", "&", "h").
// A field "0x..." is hexadecimal, any other one decimal; each gives its low 16 bits:
// device number, command code, command value. A missing field is 0.
#pragma once

#include <QString>
#include <cstdint>

namespace kestavon {

// True when `line` is a command item: value1 (device number, 0 to 32767), value2 (command
// code) and value3 (command value, both 0 to 65535) are set then. False for any other item;
// the values are left alone. Throws KestavonError naming the item when a decimal field does
// not fit 32 bits, a hexadecimal one has more than 32 bits, or the device number's low 16
// bits exceed 32767.
bool aMakro_GetMakroLine(const QString& line, int16_t& value1, int32_t& value2, int32_t& value3);

} // namespace kestavon
