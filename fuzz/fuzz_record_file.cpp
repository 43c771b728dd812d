// The file-system file on any content, read as the download and zeko-sim read it. A refusal
// names the file; the records read, written again as the upload writes them, read back the
// same.
#include "FileSystemFile.h"
#include "FuzzCheck.h"
#include "KestavonError.h"

using namespace kestavon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratchPath(QStringLiteral("records.txt"));
    fuzz::writeScratchFile(path, fuzz::bytes(data, size));
    std::vector<BoardRecord> records;
    try {
        records = readRecordFile(path);
    } catch (const KestavonError& e) {
        FUZZ_CHECK(e.description().contains(path));
        return 0;
    }
    QByteArray again;
    for (const BoardRecord& record : records) {
        again += recordLines(record);
    }
    fuzz::writeScratchFile(path, again);
    FUZZ_CHECK(readRecordFile(path) == records);
    return 0;
}
