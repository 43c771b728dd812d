// The fixture writer: a fixture that cannot be written fails the test that needs it, instead
// of leaving the test to check the program against a file that is not there.
#include "TestFiles.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(WriteFile, WritesTheWholeContentOverWhatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fixture.bin");
    kestavon::test::writeFile(path, QByteArray("a longer first content"));
    kestavon::test::writeFile(path, std::vector<uint8_t>{0x00, 0xFF, 0x0D});
    EXPECT_EQ(kestavon::test::readAll(path), QByteArray("\x00\xFF\x0D", 3));
}

TEST(WriteFile, AFixtureThatCannotBeWrittenFailsTheTest) {
    EXPECT_FATAL_FAILURE(kestavon::test::writeFile(QStringLiteral("/no-such-folder/fixture.h86"),
                                                   QByteArray(":00000001FF\r\n")),
                         "/no-such-folder/fixture.h86");
}

} // namespace
