// The bootstrap of a board's processor on COM1 to COM4: a zero byte, the identification
// byte, a primary loader of 32 bytes that loads the secondary loader from 0xE110 up to the
// last load address written into its bytes 24 and 25, the secondary loader echoed byte by
// byte, its start byte, then the main file line by line, each answered with one byte. The
// download and the board model read these facts from here.
#pragma once

#include <cstdint>

namespace kestavon::boot {

constexpr int32_t baudRate = 56000; // no standard rate: set as a custom one
constexpr const char* lineSettings = "56000,n,8,1";

constexpr uint8_t zeroByte = 0x00;
constexpr uint8_t identification = 0xD5;
constexpr int primaryLength = 32;
constexpr int posLastLow = 24; // the last load address in the primary loader, low byte first
constexpr int posLastHigh = 25;
constexpr uint16_t loadStart = 0xE110; // the secondary loader's first address
constexpr uint16_t loadEnd = 0xE7FF;   // the last address a secondary loader may use
constexpr uint8_t startByte = 0xCC;
constexpr uint8_t smallestAccept = 0xFC; // a line's answer 0xFC to 0xFF takes it, lower refuse

} // namespace kestavon::boot
