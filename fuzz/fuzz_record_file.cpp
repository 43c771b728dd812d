// The file-system file on any content, read as the download reads the file it has opened and
// checked. A refusal names the file; the records read, written again as the upload writes
// them, read back the same. The content is read from memory: opening a path is the file
// access's business, and writing a scratch file twice per input was most of a run's time.
#include "FileSystemFile.h"
#include "FuzzCheck.h"
#include "KestavonError.h"

#include <QBuffer>

using namespace kestavon;

namespace {
const QString path = QStringLiteral("/fuzz/records.txt");

std::vector<BoardRecord> readRecords(QByteArray content) {
    QBuffer buffer(&content);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    return readRecordFile(buffer, path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BoardRecord> records;
    try {
        records = readRecords(fuzz::bytes(data, size));
    } catch (const KestavonError& e) {
        FUZZ_CHECK(e.description().contains(path));
        return 0;
    }
    QByteArray again;
    for (const BoardRecord& record : records) {
        again += recordLines(record);
    }
    FUZZ_CHECK(readRecords(again) == records);
    return 0;
}
