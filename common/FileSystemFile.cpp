#include "FileSystemFile.h"

#include "FileAccess.h"
#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "NumberText.h"
#include "ShownText.h"
#include "TextItemReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestavon {

namespace {

// The input names of mode records, by the key's high byte.
QString inputName(uint16_t input) {
    static const char* const names[] = {"(VGA 1/2) ", "(VGA 1/2) ", "(FBAS 1) ", "(FBAS 2) ",
                                        "(Y/C) ",     "(AV) ",      "(SDI) ",    "(DVI) "};
    return input < std::size(names) ? QString::fromLatin1(names[input]) : QString();
}

// Key bits 8 to 11 of a video mode record: the kind of signal.
constexpr uint16_t videoAnalog = 1;
constexpr uint16_t videoSdi = 2;

// Word k of a record, counted from 1.
uint16_t word(const BoardRecord& record, int k) {
    return record[static_cast<size_t>(k - 1)];
}

QString modeHeading(const BoardRecord& record) {
    const uint16_t key = word(record, 1);
    const uint16_t linesPerFrame = word(record, 2);
    // Word 3 counts the line frequency in steps of 4 Hz.
    const double lineFrequency = static_cast<double>(int32_t{word(record, 3)} * 4);
    const double frameDivisor = linesPerFrame == 0 ? 1.0 : static_cast<double>(linesPerFrame);
    return inputName(static_cast<uint16_t>(key >> 8)) + QStringLiteral("MODUS DATEN") +
           numberText(word(record, 5)) + QLatin1Char('x') + numberText(word(record, 6)).mid(1) +
           QStringLiteral("  ") + decimalNumberText(lineFrequency / 1000.0) +
           QStringLiteral(" kHz ") + decimalNumberText(lineFrequency / frameDivisor) +
           QStringLiteral(" Hz");
}

QString videoModeHeading(uint16_t key) {
    QString heading = QStringLiteral("VIDEO MODUS DATEN");
    const uint16_t signal = (key >> 8) & 0x0F;
    if (signal == videoAnalog) {
        heading += QStringLiteral(" ANALOG");
    } else if (signal == videoSdi) {
        heading += QStringLiteral(" SDI");
    }
    return heading + QLatin1Char(' ') + Hex4(key & 0xF000);
}

} // namespace

QString Hex4(int32_t deczahl) {
    const QString digits = QString::number(static_cast<uint32_t>(deczahl), 16).toUpper();
    return digits.size() >= 4 ? digits : digits.rightJustified(4, QLatin1Char('0'));
}

int32_t LineVal(const QString& line, int16_t valueNr) {
    if (valueNr < 1) {
        return 0; // no field lies before the line
    }
    const qsizetype start = qsizetype{5} * valueNr - 4; // from 0
    int32_t value = 0;
    for (qsizetype i = start; i < start + 4 && i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            continue;
        }
        const int digit = hexDigit(c);
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    return value & 0xFFFF;
}

QString decimalNumberText(double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return numberText(static_cast<qint64>(value));
    }
    // Always with a point: the C library's "%G" writes the decimal comma of a German locale,
    // and a comma splits the heading into two items when the file is read.
    const QString text = QString::number(std::fabs(value), 'G', 15);
    const qsizetype exponent = text.indexOf(QLatin1Char('E'));
    QString mantissa = exponent < 0 ? text : text.left(exponent);
    const QString tail = exponent < 0 ? QString() : text.mid(exponent);
    if (mantissa.startsWith(QLatin1String("0."))) {
        mantissa.remove(0, 1); // " .4", not " 0.4"
    }
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + mantissa + tail;
}

QString recordHeading(const BoardRecord& record) {
    using namespace recordKey;
    const uint16_t key = word(record, 1);
    QString heading = QStringLiteral("//");
    if ((key & factoryFlag) != 0) {
        heading += QStringLiteral("Factory:");
    }
    switch (key & typeMask) {
    case typeVideoMode:
        return heading + videoModeHeading(key);
    case typeMode:
        return heading + modeHeading(record);
    case typeGlobal:
        return heading + QStringLiteral("GLOBALEINSTELLUNGEN");
    case typeDisplay:
        return heading + QStringLiteral("DISPLAYEINSTELLUNGEN");
    case typeUserColourTemp:
        return heading + QStringLiteral("USERCOLORTEMP");
    case typeInputA8:
    case typeInputA7:
        return heading + QStringLiteral("INPUTEINSTELLUNGEN ") + Hex4(key & 0xFF00);
    default:
        return heading + QStringLiteral("INTERNAL DATA");
    }
}

QString dataLine(const BoardRecord& record) {
    QString line;
    line.reserve(1 + recordWords * 5);
    line += QLatin1Char(':');
    for (const uint16_t w : record) {
        line += Hex4(w);
        line += QLatin1Char(' ');
    }
    return line;
}

BoardRecord recordFromDataLine(const QString& line) {
    BoardRecord record{};
    for (int k = 1; k <= recordWords; ++k) {
        record[static_cast<size_t>(k - 1)] =
            static_cast<uint16_t>(LineVal(line, static_cast<int16_t>(k)));
    }
    return record;
}

QByteArray recordLines(const BoardRecord& record) {
    QByteArray lines = recordHeading(record).toLatin1();
    lines += lineEnd;
    lines += dataLine(record).toLatin1();
    lines += lineEnd;
    lines += lineEnd;
    return lines;
}

std::vector<BoardRecord> readRecordFile(const QString& path) {
    const std::unique_ptr<QFile> file = openFileForReading(path);
    return readRecordFile(*file, path);
}

std::vector<BoardRecord> readRecordFile(QIODevice& device, const QString& path) {
    const auto reader = std::make_unique<TextItemReader>(device, path);
    std::vector<BoardRecord> records;
    while (!reader->atEnd()) {
        const QString item = reader->next();
        if (!isDataLine(item)) {
            continue;
        }
        // Where in the file's line a character of the item stands (from 1).
        const auto place = [&](qsizetype i) { return QString::number(reader->columnNumber() + i); };
        // A control character is a character of the line like any other: a NUL inside a word
        // would end it there, and the words after it would go to the board as 0.
        const auto control = std::find_if(
            item.begin(), item.end(), [](QChar c) { return isControlCharacter(c) && c != u'\t'; });
        if (control != item.end()) {
            throw KestavonError(
                QStringLiteral("Die Datei \"%1\" ist keine File-System-Datei: in Zeile %2 steht "
                               "an Stelle %3 das Steuerzeichen %4; eine Datenzeile hält nur "
                               "Wörter und Leerzeichen.")
                    .arg(shownName(path), QString::number(reader->lineNumber()),
                         place(control - item.begin()), shownText(QString(*control))));
        }
        // The words stand at fixed places with a blank between two: a line with anything
        // else there is no record (an Intel-HEX line, say) and its "words" would be garbage.
        for (qsizetype gap = 5; gap < std::min<qsizetype>(item.size(), 5 * recordWords); gap += 5) {
            if (item[gap] != u' ' && item[gap] != u'\t') {
                throw KestavonError(
                    QStringLiteral("Die Datei \"%1\" ist keine File-System-Datei: in Zeile %2 "
                                   "steht an Stelle %3 \"%4\", wo ein Leerzeichen die Wörter "
                                   "trennt.")
                        .arg(shownName(path), QString::number(reader->lineNumber()), place(gap),
                             shownText(QString(item[gap]))));
            }
        }
        const BoardRecord record = recordFromDataLine(item);
        if (record[0] == noFurtherRecord) {
            // Loaded into a board, it would be found where the board says it has no record:
            // the download would delete and search without end, and an upload or an erase
            // would stop at it.
            throw KestavonError(
                QStringLiteral("Die Datei \"%1\" ist keine File-System-Datei: der Datensatz in "
                               "Zeile %2 hat den Schlüssel FFFF, mit dem die Platine \"kein "
                               "Datensatz\" meldet.")
                    .arg(shownName(path), QString::number(reader->lineNumber())));
        }
        records.push_back(record);
    }
    return records;
}

} // namespace kestavon
