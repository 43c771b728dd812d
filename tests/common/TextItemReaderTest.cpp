// The text item reader on fixtures, each read once from memory and once from a file.
#include "TextItemReader.h"

#include "KestavonError.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {

struct Fixture {
    const char* what;
    QByteArray content;
    QStringList items;
};

// atEnd() has to be asked before each next(): at the end next() returns an empty text, which looks
// just like the item of an empty line.
QStringList readAll(TextItemReader& reader) {
    QStringList items;
    while (!reader.atEnd()) {
        items << reader.next();
    }
    return items;
}

// A line end closes an item and does not open another, so "a\nb\n" has two items and an empty file
// none. After a closing quote the rest up to the comma is dropped. In the first block fixture the
// b item starts at offset 4002, so 94 of its bytes lie before 4096 and 106 after. In the second
// the CR is byte 4095 and the LF byte 4096, the first of the next block.
const Fixture fixtures[] = {
    {"empty file", "", {}},
    {"hex records", ":0300300002337A1E\r\n:00000001FF\r\n", {":0300300002337A1E", ":00000001FF"}},
    {"last line without line end", ":00000001FF", {":00000001FF"}},
    {"empty line is an empty item", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"comma splits a line", ":0300,300002\r\n", {":0300", "300002"}},
    {"comma at the line end gives an empty item", "a,\r\nb\r\n", {"a", "", "b"}},
    {"blanks at the start are skipped, at the end kept", "  \tab c  \r\n", {"ab c  "}},
    {"quoted item runs to the next quote", "\"x, y\" rest,z\r\n", {"x, y", "z"}},
    {"quoted item may span lines", "\"a\r\nb\"\r\nc\r\n", {"a\r\nb", "c"}},
    {"unterminated quote runs to the end", "\"abc", {"abc"}},
    {"lone line feeds end lines too", "a\nb\n", {"a", "b"}},
    {"single-byte code page", "M\xe4rz\r\n", {QString::fromUtf8("März")}},
    // The reader reads ahead 4 KiB at a time.
    {"an item across two read-ahead blocks",
     QByteArray(4000, 'a') + "\r\n" + QByteArray(200, 'b') + "\r\n",
     {QString(4000, 'a'), QString(200, 'b')}},
    {"a CR LF across two read-ahead blocks",
     QByteArray(4095, 'a') + "\r\nb\r\n",
     {QString(4095, 'a'), "b"}},
};

} // namespace

TEST(TextItemReader, ReadsEachFixtureFromMemoryAndFromAFile) {
    QTemporaryDir dir;
    int n = 0;
    for (const Fixture& f : fixtures) {
        QBuffer buffer;
        // The data must be set before the buffer is opened; QBuffer ignores setData() while it is
        // open.
        buffer.setData(f.content);
        buffer.open(QIODevice::ReadOnly);
        TextItemReader fromMemory(buffer);
        EXPECT_EQ(readAll(fromMemory), f.items) << f.what << " (memory)";

        const QString path = dir.filePath(QString::number(n++));
        test::writeFile(path, f.content);
        auto fromFile = TextItemReader::open(path);
        EXPECT_EQ(readAll(*fromFile), f.items) << f.what << " (file)";
    }
}

// Reading "b" also consumes its CR LF, so atEnd() is true without another next(). One next() too
// many gives an empty text and no exception.
TEST(TextItemReader, EndIsSeenAsSoonAsTheLastItemIsRead) {
    QBuffer buffer;
    buffer.setData("a\r\nb\r\n");
    buffer.open(QIODevice::ReadOnly);
    TextItemReader reader(buffer);
    EXPECT_EQ(reader.next(), "a");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.next(), "b");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.next(), "");
}

TEST(TextItemReader, AFileThatCannotBeOpenedIsNamed) {
    try {
        TextItemReader::open("/nonexistent/firmware.h86");
        ADD_FAILURE() << "opened a missing file";
    } catch (const KestavonError& e) {
        EXPECT_TRUE(e.description().contains("/nonexistent/firmware.h86"));
    }
}

// A medium that fails after its first bytes (a worn USB stick, a lost network share).
class FailingDevice : public QIODevice {
public:
    // Unbuffered, so that QIODevice keeps no read buffer of its own between the reader and
    // readData().
    explicit FailingDevice(QByteArray first) : first_(std::move(first)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    // Hands out the stored bytes first and fails only on a later call. For the 13 bytes of the end
    // record and its CR LF, a request for 4096 returns 13, and the next returns -1. A return of 0
    // would not report an error; the error string set here ends the message the test expects.
    qint64 readData(char* data, qint64 maxSize) override {
        if (first_.isEmpty()) {
            setErrorString("Input/output error");
            return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, first_.size());
        std::copy_n(first_.constData(), n, data);
        first_.remove(0, n);
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist although the device is opened for
    // reading only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray first_;
};

TEST(TextItemReader, AReadFailureIsNoEndOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("firmware.h86");
    test::writeFile(path, QByteArray());
    FailingDevice device(":00000001FF\r\n");
    TextItemReader reader(device, path);
    EXPECT_EQ(reader.next(), ":00000001FF");
    try {
        // The failure may surface in atEnd() or in next(), so both are called inside the try. The
        // loop ends normally only if the failure was taken for the end.
        while (!reader.atEnd()) {
            reader.next();
        }
        ADD_FAILURE() << "a failed read was taken for the end of the file";
    } catch (const KestavonError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Die Datei \"%1\" lässt sich nicht lesen: Input/output error")
                      .arg(path));
    }
}

TEST(TextItemReader, CountsCharactersAndLinesAsTheyStandInTheFile) {
    QBuffer buffer;
    buffer.setData("a\r\nb\n\nc, d\re\n\"f\",gh");
    buffer.open(QIODevice::ReadOnly);
    TextItemReader reader(buffer);
    // Line and column, both counted from 1, tell where the item just read begins; position is the
    // number of bytes consumed, separator included. For "d" the line starts at offset 6 and the d
    // is at 9, hence column 4, with the skipped blank counted. The CR at 10 ends its line, hence
    // position 11. A quoted item begins at its opening quote, so "f" has column 1.
    struct Step {
        QString item;
        qint64 line;
        qint64 column;
        qint64 position;
    };
    const Step steps[] = {{"a", 1, 1, 3},  {"b", 2, 1, 5},  {"", 3, 1, 6},   {"c", 4, 1, 8},
                          {"d", 4, 4, 11}, {"e", 5, 1, 13}, {"f", 6, 1, 17}, {"gh", 6, 5, 19}};
    for (const Step& s : steps) {
        EXPECT_EQ(reader.next(), s.item);
        EXPECT_EQ(reader.lineNumber(), s.line) << s.item.toStdString();
        EXPECT_EQ(reader.columnNumber(), s.column) << s.item.toStdString();
        EXPECT_EQ(reader.position(), s.position) << s.item.toStdString();
    }
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextItemReader, AnItemTooLongToBeAnyLineEndsTheReadingAtOnce) {
    // A file without line ends (a binary file, or one huge line) is not read to its end.
    QBuffer buffer;
    QByteArray content = "ok\r\n";
    content += QByteArray(10 * TextItemReader::maxItemLength, 'x');
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    TextItemReader reader(buffer, "huge.h86");
    EXPECT_EQ(reader.next(), "ok");
    try {
        reader.next();
        ADD_FAILURE() << "read an endless item";
    } catch (const KestavonError& e) {
        EXPECT_EQ(e.description(),
                  "Die Datei \"huge.h86\" enthält in Zeile 2 einen Eintrag von mehr als 4096 "
                  "Zeichen; das ist keine Datei, die das Programm lesen kann.");
    }
    // At most the 4 bytes of "ok" and its line end, the 4096 allowed, and the one more that shows
    // the item is too long: 4101 of 40964 bytes.
    EXPECT_LE(reader.position(), 4 + TextItemReader::maxItemLength + 1);
    // An item of exactly the limit is still read.
    QBuffer limit;
    limit.setData(QByteArray(TextItemReader::maxItemLength, 'y'));
    limit.open(QIODevice::ReadOnly);
    EXPECT_EQ(TextItemReader(limit).next().size(), TextItemReader::maxItemLength);
}
