#include "NumberText.h"

#include "KestavonError.h"
#include "ShownText.h"

#include <algorithm>
#include <limits>

namespace kestavon {

int32_t readWholeNumber(const QString& text, const QString& fieldLabel, int64_t min, int64_t max) {
    // The number read is 32-bit: wider bounds would let a value through that does not fit.
    min = std::max<int64_t>(min, std::numeric_limits<int32_t>::min());
    max = std::min<int64_t>(max, std::numeric_limits<int32_t>::max());
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        throw KestavonError(QStringLiteral("Das Feld \"%1\" enthält keine ganze Zahl: \"%2\".")
                                .arg(fieldLabel, shownText(text)));
    }
    if (value < min || value > max) {
        throw KestavonError(
            QStringLiteral("Das Feld \"%1\" enthält %2; erlaubt sind ganze Zahlen von %3 bis %4.")
                .arg(fieldLabel, shownText(trimmed), QString::number(min), QString::number(max)));
    }
    return static_cast<int32_t>(value);
}

int16_t readInt16(const QString& text, const QString& fieldLabel) {
    return static_cast<int16_t>(readWholeNumber(text, fieldLabel,
                                                std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

int32_t readInt32(const QString& text, const QString& fieldLabel) {
    return readWholeNumber(text, fieldLabel, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max());
}

QString numberText(qint64 value) {
    return value >= 0 ? QStringLiteral(" %1").arg(value) : QString::number(value);
}

} // namespace kestavon
