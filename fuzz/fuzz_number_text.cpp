// The window's number fields: any text, read as a 16-bit, a 32-bit or a device number, or
// with bounds from the input. A number read lies within its bounds and reads back the same
// from the program's own number text; a refusal names the field.
#include "FuzzCheck.h"
#include "KestavonError.h"
#include "NumberText.h"

#include <cstring>
#include <limits>

using namespace kestavon;

namespace {
const QString label = QStringLiteral("ZEKO Nr");

int64_t int64At(const QByteArray& bytes, qsizetype at) {
    int64_t value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    if (input.isEmpty()) {
        return 0;
    }
    // First byte: which reading, and whether the text is UTF-8 or Latin-1.
    const auto how = static_cast<uint8_t>(input[0]);
    qsizetype at = 1;
    int64_t min = 0;
    int64_t max = 0;
    switch (how % 4) {
    case 0:
        min = std::numeric_limits<int16_t>::min();
        max = std::numeric_limits<int16_t>::max();
        break;
    case 1:
        min = std::numeric_limits<int32_t>::min();
        max = std::numeric_limits<int32_t>::max();
        break;
    case 2:
        min = 0;
        max = 255;
        break;
    default:
        if (input.size() < 17) {
            return 0;
        }
        min = int64At(input, 1);
        max = int64At(input, 9);
        at = 17;
        break;
    }
    const QByteArray raw = input.mid(at);
    const QString text = how & 0x80 ? QString::fromLatin1(raw) : QString::fromUtf8(raw);
    try {
        const int32_t value = readWholeNumber(text, label, min, max);
        FUZZ_CHECK(value >= min && value <= max);
        FUZZ_CHECK(readWholeNumber(numberText(value), label, min, max) == value);
    } catch (const KestavonError& e) {
        FUZZ_CHECK(e.description().contains(label));
    }
    // The program's number text of any value reads back as that value.
    if (input.size() >= 8) {
        const int64_t any = int64At(input, 0);
        bool ok = false;
        FUZZ_CHECK(numberText(any).trimmed().toLongLong(&ok) == any && ok);
    }
    return 0;
}
