// aMakro_GetMakroLine: which items are commands, and the three numbers each gives.
#include "MakroLine.h"

#include "KestavonError.h"

#include <gtest/gtest.h>
#include <optional>

using namespace kestavon;

namespace {

struct Values {
    int16_t zekoNo;
    int32_t cmdItem;
    int32_t value;
    bool operator==(const Values&) const = default;
};

struct LineCase {
    const char* item;
    std::optional<Values> command; // nullopt: no command item
};

constexpr Values untouched{-7, -7, -7};

std::optional<Values> read(const QString& item) {
    Values v = untouched;
    if (!aMakro_GetMakroLine(item, v.zekoNo, v.cmdItem, v.value)) {
        EXPECT_EQ(v, untouched) << "an item that is no command leaves the values alone";
        return std::nullopt;
    }
    return v;
}

TEST(MakroLine, ItemsOfAScriptAndTheirValues) {
    const LineCase cases[] = {
        // A script as users write it.
        {"// test macros", std::nullopt},
        {"MAKRO1: <first>", std::nullopt},
        {":1:0x20:0x10", Values{1, 32, 16}},
        {":1:0x21:5 // second step", Values{1, 33, 5}},
        {":1:0x22 // 3 times, no value", Values{1, 34, 0}},
        {"", std::nullopt},
        {":0x01:0x20:0", Values{1, 32, 0}},
        {":2 0x22 0xFF", Values{2, 34, 255}},
        // Fields and their separators.
        {":", Values{0, 0, 0}},
        {":5", Values{5, 0, 0}},
        {":1:0xff:2", Values{1, 255, 2}},
        {":1:0xFF:2", Values{1, 255, 2}},
        {":1:0X10:2", Values{1, 0, 2}}, // "0x" only in lower case; decimal "0X10" is 0
        {":1:0x:2", Values{1, 0, 2}},
        {":1:&H10:2", Values{1, 10, 2}},
        {":1 0x10 5", Values{1, 16, 5}},
        {":1:2:-3", Values{1, 2, 3}},
        {":1:2:3:4", Values{1, 2, 3}},
        {":1/2h3", Values{1, 2, 3}},
        {":1:1E2:12ab", Values{1, 100, 12}},
        {":1:1e2:ab", Values{1, 100, 0}},
        {":1:5E:0x00000000FF", Values{1, 5, 255}},
        // Low 16 bits.
        {":1:65536:65537", Values{1, 0, 1}},
        {":1:0xFFFF:0xFFFFFFFF", Values{1, 65535, 65535}},
        {":1:2147483647:0x12345678", Values{1, 65535, 0x5678}},
        {":32767:1:1", Values{32767, 1, 1}},
        {":0x17FFF:1:1", Values{32767, 1, 1}},
        // Where the colon must stand.
        {"   :1:2:3   ", Values{1, 2, 3}},
        {"1:2:3", std::nullopt},
        {"x:1:2:3", std::nullopt},
        {"// :1:2:3", std::nullopt},
        {"//", std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.item);
        const std::optional<Values> got = read(QString::fromLatin1(c.item));
        ASSERT_EQ(got.has_value(), c.command.has_value());
        if (got) {
            EXPECT_EQ(got->zekoNo, c.command->zekoNo);
            EXPECT_EQ(got->cmdItem, c.command->cmdItem);
            EXPECT_EQ(got->value, c.command->value);
        }
    }
}

TEST(MakroLine, NumbersTheBoardCannotBeGivenFailNamingTheItem) {
    const char* const items[] = {
        ":1:2147483648:0",       // decimal beyond 32 bits
        ":1:3E9:0",              // also with an exponent
        ":1:1E99999999999999:0", // an exponent that itself overflows
        ":1:0x123456789:0",      // nine hexadecimal digits
        ":32768:1:1",            // a device number above 32767
        ":32768:1:1 // 50%1 %2", // the item quoted as it stands, "%1" and all
        ":0x8000:1:1",
        ":0xFFFFFFFF:1:1",
    };
    for (const char* item : items) {
        SCOPED_TRACE(item);
        Values v = untouched;
        try {
            aMakro_GetMakroLine(QString::fromLatin1(item), v.zekoNo, v.cmdItem, v.value);
            ADD_FAILURE() << "no failure";
        } catch (const KestavonError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(item)))
                << e.description().toStdString();
        }
        EXPECT_EQ(v, untouched);
    }
}

} // namespace
