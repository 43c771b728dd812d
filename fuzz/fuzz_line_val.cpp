// The file-system file's word reader on any line: the first two input bytes name the word
// (any 16-bit number, wrong ones too), the rest is the line. A word is always 0 to 65535, and
// the data line written for a record reads back word for word as that record.
#include "FileSystemFile.h"
#include "FuzzCheck.h"

using namespace kestavon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto valueNr = static_cast<int16_t>(data[0] | (data[1] << 8));
    const QString line = QString::fromLatin1(fuzz::bytes(data + 2, size - 2));
    const int32_t word = LineVal(line, valueNr);
    FUZZ_CHECK(word >= 0 && word <= 0xFFFF);

    // The rest of the input as the words of a record (missing bytes are 0).
    BoardRecord record{};
    for (size_t i = 2; i + 1 < size && (i - 2) / 2 < record.size(); i += 2) {
        record[(i - 2) / 2] = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    }
    const QString written = dataLine(record);
    FUZZ_CHECK(recordFromDataLine(written) == record);
    for (int16_t k = 1; k <= recordWords; ++k) {
        FUZZ_CHECK(LineVal(written, k) == record[static_cast<size_t>(k - 1)]);
    }
    return 0;
}
