// Intel-HEX records as the firmware update and the bootstrap send them to a board: the
// whole file is checked before any port is opened, so a malformed file never reaches one.
#pragma once

#include <QChar>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringBuilder>
#include <cstdint>
#include <memory>

namespace kestavon {

// The value of a hexadecimal digit (either case), -1 for any other character. Inline, as
// hexPair: the check and the sending read every character of a file through them.
inline int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    return -1;
}

// Two characters read as a hexadecimal number, stopping at the first one that is no hex
// digit: "3G" gives 3, "G3" gives 0. The update and the bootstrap send a record's pairs so.
inline uint8_t hexPair(QChar high, QChar low) {
    const int h = hexDigit(high);
    if (h < 0) {
        return 0;
    }
    const int l = hexDigit(low);
    return static_cast<uint8_t>(l < 0 ? h : h * 16 + l);
}

// Blanks and tabs after a record are no part of it: sent, two of them would make one more
// byte. The update and the bootstrap send a record without them.
QString withoutTrailingBlanks(QString item);

// An item of nothing but white space (a blank line) is no record: the update and the
// bootstrap count and show it, send nothing for it and wait for no answer. Nor is the
// end-of-file mark (Ctrl+Z, 0x1A) that old DOS tools write after a file's last line: the
// check takes it only after the end record.
bool isBlankItem(const QString& item);

// What "Gesendete Zeile" shows for the `lineNumber`th item of a file the update or the
// bootstrap sends: "# 12> " and the item.
inline QString sentLineText(qint64 lineNumber, const QString& item) {
    // Put together without a format string: the update makes one for every line it sends.
    return QLatin1String("# ") % QString::number(lineNumber) % QLatin1String("> ") % item;
}

// The end record; the update sends its closing safety line before exactly this item.
inline const QString endRecord = QStringLiteral(":00000001FF");

// Items of 255 characters and more cannot be sent (the board's loader counts in 8 bits).
constexpr int maxRecordChars = 254;

// How the end record must be written: the update sends its closing safety line before
// exactly endRecord; the bootstrap has no such line and takes it in either letter case.
enum class EndRecord { Exact, AnyCase };

// Opens the regular file `path`, reads it whole item by item, as the update and the
// bootstrap do (blank items are passed over), and throws KestavonError naming the file, the
// line and the fault unless every item is an Intel-HEX record (":" then hex pairs: length,
// address, type 00 to 05, that many data bytes, a checksum that makes the sum zero; blanks
// may follow) of at most maxRecordChars characters, with at least one data record before the
// first end record, which is written as endRecord (`end` says how exactly); after it an
// end-of-file mark may stand. Returns the checked copy of the file (openCheckedFile), open at
// its start: what was checked is what is sent.
// `lines`, where given, gets the number of the file's lines.
std::unique_ptr<QFile> openIntelHexFile(const QString& path, EndRecord end = EndRecord::Exact,
                                        qint64* lines = nullptr);
// The check alone, on an open file from its current position to its end; `path` names it.
// Returns the number of lines it read.
qint64 checkIntelHexFile(QIODevice& device, const QString& path, EndRecord end = EndRecord::Exact);

} // namespace kestavon
