/*
 * Checks how the text of a field becomes a whole number and how a number becomes text. A reader
 * gets the text and the field's caption, and either returns the value or throws a KestavonError;
 * the tests that look at its message expect the caption and the quoted input in it.
 * readWholeNumber is given its bounds by the caller, while readInt16 and readInt32 have those of
 * their type. The tests share no state and can run in any order.
 */
#include "NumberText.h"

#include "KestavonError.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kestavon;

TEST(ReadWholeNumber, AcceptsDecimalWholeNumbersWithBlanks) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"1", 1},  {" 12 ", 12},     {"-3", -3},
                 {"+7", 7}, {"32767", 32767}, {"-32768", -32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(readInt16(c.text, "ZEKO Nr"), c.expected) << c.text;
    }
}

TEST(ReadWholeNumber, RefusesWithMessageNamingFieldAndText) {
    const struct {
        const char* text;
        const char* expectedPart;
    } cases[] = {{"", "keine ganze Zahl"},          {"abc", "\"abc\""},
                 {"1.5", "keine ganze Zahl"},       {"0x10", "keine ganze Zahl"},
                 {"32768", "von -32768 bis 32767"}, {"-40000", "von -32768 bis 32767"}};
    for (const auto& c : cases) {
        try {
            readInt16(c.text, "Timout (sec)");
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // texts are still tried.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const KestavonError& e) {
            EXPECT_TRUE(e.description().contains("\"Timout (sec)\""))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.expectedPart)) << e.description().toStdString();
        }
    }
}

TEST(ReadWholeNumber, AHugeTextIsQuotedByItsStart) {
    // A TIMEOUT of 50 MB in a settings file edited by a script gone wrong.
    const QString huge = QStringLiteral("3") + QString(50 * 1024 * 1024, QLatin1Char('x'));
    try {
        readInt32(huge, "Timout (sec)");
        ADD_FAILURE() << "accepted";
    } catch (const KestavonError& e) {
        // The quote holds 60 characters, the 3 and 59 of the x, and then an ellipsis for the rest.
        EXPECT_EQ(e.description(), "Das Feld \"Timout (sec)\" enthält keine ganze Zahl: \"3" +
                                       QString(59, QLatin1Char('x')) + QChar(0x2026) + "\".");
    }
}

TEST(ReadWholeNumber, RangeIsInclusive) {
    EXPECT_EQ(readWholeNumber("0", "ZEKO Nr", 0, 255), 0);
    EXPECT_EQ(readWholeNumber("255", "ZEKO Nr", 0, 255), 255);
    EXPECT_THROW(readWholeNumber("256", "ZEKO Nr", 0, 255), KestavonError);
    EXPECT_EQ(readInt32("2147483647", "Timout (sec)"), 2147483647);
}

// The upper bound is the largest 64-bit number, so the range check alone would let the text
// through.
TEST(ReadWholeNumber, ANumberBeyond32BitsIsRefusedWhateverTheBounds) {
    // 2^32 + 1 would come back as 1.
    EXPECT_THROW(readWholeNumber("4294967297", "ZEKO Nr", 0, std::numeric_limits<int64_t>::max()),
                 KestavonError);
    EXPECT_EQ(readWholeNumber("-7", "ZEKO Nr", std::numeric_limits<int64_t>::min(), 0), -7);
}

// The blank stands where the minus sign would. readInt16 accepts blanks around a number, as its
// case " 12 " shows.
TEST(NumberText, BlankBeforeZeroAndPositiveMinusBeforeNegative) {
    EXPECT_EQ(numberText(12), " 12");
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(-3), "-3");
}
