// How the board model's targets read the head of an input: the line settings the PC opened
// its port with, and the line faults, one input byte each naming the line it acts on.
#pragma once

#include "BoardModel.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

namespace kestavon::fuzz {

// A fault byte that names no line: the fault stays off.
constexpr uint8_t noLine = 0xFF;

// Of the low two bits: the link's own settings, or ones a DDC mode cannot read.
inline LineSettings lineSettingsOf(uint8_t byte) {
    static const QString choice[] = {QStringLiteral("9600,n,8,1"), QStringLiteral("9600,e,8,1"),
                                     QStringLiteral("19200,n,8,1"), QStringLiteral("9600,n,8,2")};
    return LineSettings::parse(choice[byte & 3]);
}

// Switches on each of `faults` (one mode's) for the line its byte of `lines` names. True when
// any is on.
template <sim::ModeFault F>
bool setLineFaults(sim::BoardModel& board, std::initializer_list<F> faults, const uint8_t* lines) {
    bool any = false;
    for (const F fault : faults) {
        if (*lines != noLine) {
            board.setFault(fault, *lines);
            any = true;
        }
        ++lines;
    }
    return any;
}

} // namespace kestavon::fuzz
