#include "MakroLine.h"

#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "ShownText.h"

#include <array>
#include <limits>

namespace kestavon {

namespace {

constexpr int fieldCount = 3;
constexpr int hexDigitsMax = 8;
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();

bool inDigitSet(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == 'x' ||
           u == 'X';
}

bool isDecimalDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Without blanks at both ends (tabs inside an item separate fields like any other character).
QString trimBlanks(const QString& s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first] == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && s[last - 1] == QLatin1Char(' ')) {
        --last;
    }
    return s.mid(first, last - first);
}

[[noreturn]] void tooLarge(const QString& line, const QString& field) {
    throw KestavonError(QStringLiteral("Der Makrobefehl \"%1\" enthält die Zahl %2, die nicht in "
                                       "32 Bit passt.")
                            .arg(shownText(line), shownText(field)));
}

// The characters after "0x" up to the first that is no hexadecimal digit, as a 32-bit pattern;
// no digits give 0. Leading zeros do not count towards the eight digits.
uint32_t readHex(const QString& line, const QString& field) {
    uint32_t value = 0;
    int significant = 0;
    for (qsizetype i = 2; i < field.size(); ++i) {
        const int digit = hexDigit(field[i]);
        if (digit < 0) {
            break;
        }
        if (value != 0 || digit != 0) {
            ++significant;
        }
        if (significant > hexDigitsMax) {
            tooLarge(line, field);
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// The field read as a decimal number as far as it forms one: digits, then an exponent "E" or
// "e" with digits ("1E2" is 100, "12ab" is 12, "ab" is 0). It must fit a 32-bit signed number.
int64_t readDecimal(const QString& line, const QString& field) {
    qsizetype i = 0;
    int64_t mantissa = 0;
    for (; i < field.size() && isDecimalDigit(field[i]); ++i) {
        mantissa = mantissa * 10 + field[i].digitValue();
        if (mantissa > int32Max) {
            tooLarge(line, field);
        }
    }
    if (i == 0 || mantissa == 0) {
        return 0;
    }
    if (i + 1 < field.size() && (field[i] == QLatin1Char('E') || field[i] == QLatin1Char('e')) &&
        isDecimalDigit(field[i + 1])) {
        int64_t exponent = 0;
        for (++i; i < field.size() && isDecimalDigit(field[i]); ++i) {
            exponent = exponent * 10 + field[i].digitValue();
            if (exponent > 10) {
                tooLarge(line, field); // any mantissa of 1 or more times 10^11 is too large
            }
        }
        for (; exponent > 0; --exponent) {
            mantissa *= 10;
            if (mantissa > int32Max) {
                tooLarge(line, field);
            }
        }
    }
    return mantissa;
}

uint16_t low16(const QString& line, const QString& field) {
    if (field.startsWith(QLatin1String("0x"))) {
        return static_cast<uint16_t>(readHex(line, field) & 0xFFFF);
    }
    return static_cast<uint16_t>(readDecimal(line, field) & 0xFFFF);
}

} // namespace

bool aMakro_GetMakroLine(const QString& line, int16_t& value1, int32_t& value2, int32_t& value3) {
    QString s = trimBlanks(line);
    const qsizetype comment = s.indexOf(QLatin1String("//"));
    if (comment >= 0) {
        s = trimBlanks(s.left(comment));
    }
    if (!s.startsWith(QLatin1Char(':'))) {
        return false;
    }

    // State 0, 2, 4: between fields; 1, 3, 5: inside field 1, 2, 3; 6: after the third.
    std::array<QString, fieldCount> fields;
    int state = 0;
    for (const QChar c : s) {
        if (inDigitSet(c)) {
            if (state == 0 || state == 2 || state == 4) {
                ++state;
            }
            if (state == 1 || state == 3 || state == 5) {
                fields[static_cast<size_t>(state / 2)].append(c);
            }
        } else if (state == 1 || state == 3 || state == 5) {
            ++state;
        }
    }

    const uint16_t device = low16(line, fields[0]);
    if (device > std::numeric_limits<int16_t>::max()) {
        throw KestavonError(QStringLiteral("Der Makrobefehl \"%1\" nennt die ZEKO Nr %2: erlaubt "
                                           "sind 0 bis 32767.")
                                .arg(shownText(line), QString::number(device)));
    }
    const uint16_t code = low16(line, fields[1]);
    const uint16_t value = low16(line, fields[2]);
    value1 = static_cast<int16_t>(device);
    value2 = code;
    value3 = value;
    return true;
}

} // namespace kestavon
