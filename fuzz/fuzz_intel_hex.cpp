// The whole-file Intel-HEX check on any file content. It either refuses the file with one
// message naming it, or the file holds the end record and no item the update could not
// send (longer than a record may be).
#include "FuzzCheck.h"
#include "IntelHexCheck.h"
#include "KestavonError.h"
#include "TextItemReader.h"

#include <QBuffer>

using namespace kestavon;

namespace {
const QString path = QStringLiteral("/fuzz/firmware.h86");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray content = fuzz::bytes(data, size);
    bool accepted = true;
    {
        // From memory: opening and copying the file is the file access's business.
        QBuffer file(&content);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly));
        try {
            checkIntelHexFile(file, path);
        } catch (const KestavonError& e) {
            accepted = false;
            FUZZ_CHECK(e.description().contains(path));
        }
    }
    if (accepted) {
        // What the update will send: every item that is not blank.
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        TextItemReader reader(buffer);
        bool endSeen = false;
        while (!reader.atEnd()) {
            const QString item = reader.next();
            if (item.trimmed().isEmpty()) {
                continue;
            }
            FUZZ_CHECK(item.startsWith(u':'));
            // Blanks after a record are not sent, so they do not count.
            FUZZ_CHECK(withoutTrailingBlanks(item).size() <= maxRecordChars);
            endSeen = endSeen || item == endRecord;
        }
        FUZZ_CHECK(endSeen);
    }
    return 0;
}
