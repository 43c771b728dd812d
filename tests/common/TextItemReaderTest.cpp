// The text item reader on fixtures, each read once from memory and once from a file.
#include "TextItemReader.h"

#include "KestavonError.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {

struct Fixture {
    const char* what;
    QByteArray content;
    QStringList items;
};

QStringList readAll(TextItemReader& reader) {
    QStringList items;
    while (!reader.atEnd()) {
        items << reader.next();
    }
    return items;
}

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
};

} // namespace

TEST(TextItemReader, ReadsEachFixtureFromMemoryAndFromAFile) {
    QTemporaryDir dir;
    int n = 0;
    for (const Fixture& f : fixtures) {
        QBuffer buffer;
        buffer.setData(f.content);
        buffer.open(QIODevice::ReadOnly);
        TextItemReader fromMemory(buffer);
        EXPECT_EQ(readAll(fromMemory), f.items) << f.what << " (memory)";

        const QString path = dir.filePath(QString::number(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.content);
        file.close();
        auto fromFile = TextItemReader::open(path);
        EXPECT_EQ(readAll(*fromFile), f.items) << f.what << " (file)";
    }
}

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
