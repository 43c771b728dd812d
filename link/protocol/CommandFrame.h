// The 10-byte command frame between PC and board, and the command codes the PC sends.
//
// Request, PC to board:  AA 55 dev cmdLo cmdHi valLo valHi sum FF 00
// Reply, board to PC:    AA 55 dev cmdLo cmdHi valLo valHi sum FE 00
// sum = (dev + cmdLo + cmdHi + valLo + valHi) mod 256.
#pragma once

#include <array>
#include <cstdint>

namespace kestavon {

constexpr int frameLength = 10;
using Frame = std::array<uint8_t, frameLength>;

namespace frame {
constexpr uint8_t start0 = 0xAA;
constexpr uint8_t start1 = 0x55;
constexpr uint8_t requestEnd0 = 0xFF; // the request ends in FF 00 ...
constexpr uint8_t replyEnd0 = 0xFE;   // ... the reply in FE 00
constexpr uint8_t end1 = 0x00;

constexpr int posDevice = 2;
constexpr int posCommandLow = 3;
constexpr int posCommandHigh = 4;
constexpr int posValueLow = 5;
constexpr int posValueHigh = 6;
constexpr int posChecksum = 7;
constexpr int posEnd0 = 8;
constexpr int posEnd1 = 9;

// A reply whose command high byte lies in this range counts as an echo whatever the
// request held.
constexpr uint8_t echoWildcardLow = 0x34;
constexpr uint8_t echoWildcardHigh = 0x36;
} // namespace frame

// Status bits of a reply check (RxDStatus). All four set: complete and correct.
namespace status {
constexpr int16_t startBytes = 0x0001;
constexpr int16_t commandEcho = 0x0002;
constexpr int16_t checksum = 0x0004;
constexpr int16_t endBytes = 0x0008;
constexpr int16_t surplus = 0x0100;
constexpr int16_t correct = 0x000F;
} // namespace status

// Command codes.
constexpr uint16_t cmdKeyUp = 0x208B;
constexpr uint16_t cmdKeyOk = 0x208C;
constexpr uint16_t cmdKeyDown = 0x208D;
constexpr uint16_t cmdKeyLeft = 0x20B6;
constexpr uint16_t cmdKeyRight = 0x20B7;
constexpr uint16_t cmdQueryZEKONo = 0x5000;
constexpr uint16_t queryZEKONoValue = 0x5500; // value sent with cmdQueryZEKONo
constexpr uint16_t cmdFsFind = 0x6000;
constexpr uint16_t cmdFsReadWord = 0x6001;
constexpr uint16_t cmdFsWriteWord = 0x6002;
constexpr uint16_t cmdFsDelete = 0x6003;
constexpr uint16_t cmdFsCreate = 0x6004;
constexpr uint16_t cmdFsRewind = 0x6005;
constexpr uint16_t cmdFirmwareStart = 0x7000;

// (bytes 2 to 6) mod 256.
uint8_t frameChecksum(const Frame& f);

// A request frame; command and value are taken modulo 65536, low byte first.
Frame buildRequest(uint8_t zekoNo, int32_t cmdItem, int32_t value);

// A reply frame as a board sends it.
Frame buildReply(uint8_t zekoNo, uint16_t cmdItem, uint16_t value);

// Checks `reply` against `request` and returns the status bits 0x0001 to 0x0008.
int16_t checkReply(const Frame& reply, const Frame& request);

// The reply's value, byte 6 * 256 + byte 5, whatever its status.
int32_t replyValue(const Frame& reply);

} // namespace kestavon
