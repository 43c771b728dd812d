// The file-system file on any content, read as the download and zeko-sim read it. A refusal
// names the file; the records read, written again as the upload writes them, read back the
// same.
#include "FileSystemFile.h"
#include "FuzzCheck.h"
#include "KestavonError.h"

#include <QFile>

using namespace kestavon;

namespace {
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratchPath(QStringLiteral("records.txt"));
    writeFile(path, fuzz::bytes(data, size));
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
    writeFile(path, again);
    FUZZ_CHECK(readRecordFile(path) == records);
    return 0;
}
