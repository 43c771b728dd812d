// The text item reader on any file content: it comes to the end, every item takes at least
// one character, no item is longer than maxItemLength, the position and line only grow, and
// the only failure is the named one for a too-long item.
#include "FuzzCheck.h"
#include "KestavonError.h"
#include "TextItemReader.h"

#include <QBuffer>

using namespace kestavon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray content = fuzz::bytes(data, size);
    const qint64 lineEnds = content.count('\r') + content.count('\n');
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    TextItemReader reader(buffer, QStringLiteral("fuzz.txt"));
    qint64 position = 0;
    qint64 line = 0;
    try {
        while (!reader.atEnd()) {
            const QString item = reader.next();
            FUZZ_CHECK(item.size() <= TextItemReader::maxItemLength);
            FUZZ_CHECK(reader.position() > position); // so the reading ends
            FUZZ_CHECK(reader.lineNumber() >= line && reader.lineNumber() >= 1);
            FUZZ_CHECK(reader.lineNumber() <= lineEnds + 1);
            position = reader.position();
            line = reader.lineNumber();
        }
        FUZZ_CHECK(reader.position() == static_cast<qint64>(size));
        FUZZ_CHECK(reader.next().isEmpty());
    } catch (const KestavonError& e) {
        FUZZ_CHECK(e.description().contains(QStringLiteral("fuzz.txt")));
        FUZZ_CHECK(reader.position() > TextItemReader::maxItemLength);
    }
    return 0;
}
