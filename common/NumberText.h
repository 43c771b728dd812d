// Numbers as text: the window's setting fields read as numbers, and numbers written the
// program's way.
#pragma once

#include <QString>
#include <cstdint>

namespace kestavon {

// Reads `text` as a decimal whole number between `min` and `max` (blanks around it are
// allowed; bounds beyond 32 bits are taken as the 32-bit ones). Throws KestavonError naming the
// field by its window label `fieldLabel` when the text is no whole number or lies outside the
// range.
int32_t readWholeNumber(const QString& text, const QString& fieldLabel, int64_t min, int64_t max);

// The field read as a 16-bit or 32-bit signed whole number.
int16_t readInt16(const QString& text, const QString& fieldLabel);
int32_t readInt32(const QString& text, const QString& fieldLabel);

// A number as the program writes it: one blank in front of a value of 0 or more, a minus
// sign in front of a negative one (12 -> " 12", -3 -> "-3").
QString numberText(qint64 value);

} // namespace kestavon
