// The file-system file: the board's records as text, three lines each (a heading, a data
// line of 32 hexadecimal words, an empty line), every line ending in CR LF. The upload writes
// it, the download and zeko-sim read it.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kestavon {

// A board record: word 1 (the key word) to word 32, at index 0 to 31.
constexpr int recordWords = 32;
using BoardRecord = std::array<uint16_t, recordWords>;

// Parts of the key word.
namespace recordKey {
constexpr uint16_t factoryFlag = 0x0010; // in the type byte
constexpr uint16_t typeMask = 0x00EF;    // the type code: the type byte without the flag
constexpr uint16_t typeVideoMode = 0xAF;
constexpr uint16_t typeMode = 0xAE;
constexpr uint16_t typeGlobal = 0xAD;
constexpr uint16_t typeDisplay = 0xAC;
constexpr uint16_t typeUserColourTemp = 0xA9;
constexpr uint16_t typeInputA8 = 0xA8;
constexpr uint16_t typeInputA7 = 0xA7;
} // namespace recordKey

// The end of the records in a cmdFsFind reply.
constexpr uint16_t noFurtherRecord = 0xFFFF;

// The number in upper-case hexadecimal, at least four digits ("00AE"); a negative number
// gives its eight two's-complement digits.
QString Hex4(int32_t deczahl);

// Word `valueNr` (from 1) of a data line: the four characters from position
// 5 * valueNr - 3 (counted from 1) read as hexadecimal. Blanks and tabs among them are passed
// over, either case is taken, reading stops at the first other character; a field that is
// short, missing or holds no digit gives what it has, at least 0. Always 0 to 65535.
int32_t LineVal(const QString& line, int16_t valueNr);

// A number as the headings show it: whole numbers like numberText(), fractions rounded to 15
// significant digits with a point, without trailing zeros or a zero before the point
// (0.4 -> " .4"); numbers that need an exponent as "6.1E-05".
QString decimalNumberText(double value);

// The heading line of a record, "//" included: its kind, the factory flag and the details
// its key word and words give ("//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz").
QString recordHeading(const BoardRecord& record);

// The data line: ":" and every word as Hex4 and a blank; 161 characters.
QString dataLine(const BoardRecord& record);

// A data line read back: words 1 to 32 by LineVal (missing fields give 0).
BoardRecord recordFromDataLine(const QString& line);

// The three lines of a record as the file holds them, line ends included.
QByteArray recordLines(const BoardRecord& record);

// Every data line of the file, read item by item as the download reads it. Throws
// KestavonError naming the file when it cannot be read, and naming the line and the place
// when a data line holds a control character (a tab aside) or anything but a blank or tab
// between its words (no file-system file).
std::vector<BoardRecord> readRecordFile(const QString& path);
// The same on an open file, from its current position to its end; `path` names it.
std::vector<BoardRecord> readRecordFile(QIODevice& device, const QString& path);

// Whether an item of the file is a data line.
inline bool isDataLine(const QString& item) {
    return item.startsWith(QLatin1Char(':'));
}

// Whether an item of the file is a heading (or a comment): shown, not used.
inline bool isHeading(const QString& item) {
    return item.startsWith(QLatin1String("//"));
}

// The line end of the file.
inline constexpr char lineEnd[] = "\r\n";

} // namespace kestavon
