// Quoted outside input in messages and captions: nothing in it hides or cuts what is printed,
// and no quote runs to megabytes.
#include "ShownText.h"

#include "FileName.h"

#include <gtest/gtest.h>

using namespace kestavon;

TEST(ShownText, ControlAndInvisibleCharactersAreShownAndEverythingElseStands) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("COM-Port 3"), QStringLiteral("COM-Port 3")},
        {QString::fromLatin1("02\0D", 4), QStringLiteral("02\\x00D")},
        {QStringLiteral("a\tb\rc\nd"), QStringLiteral("a\\x09b\\x0Dc\\x0Ad")},
        {QStringLiteral("\x1b[2J"), QStringLiteral("\\x1B[2J")},
        {QString(QChar(0x7F)) + QChar(0x85) + QChar(0x9F), QStringLiteral("\\x7F\\x85\\x9F")},
        // a file read as Latin-1: letters and signs above 0x9F are text
        {QString::fromLatin1("\xe4\xf6\xfc\xdf \xa7\xb0"), QStringLiteral("äöüß §°")},
        // the right-to-left override would show "fw.exe" as "fw.hex" backwards
        {QStringLiteral("fw\u202Exeh.exe"), QStringLiteral("fw\\u202Exeh.exe")},
        {QStringLiteral("a\u2028b\uFEFF"), QStringLiteral("a\\u2028b\\uFEFF")},
        {QStringLiteral("Stecker \U0001F50C"), QStringLiteral("Stecker \U0001F50C")},
        {QString(QChar(0xD800)) + QLatin1Char('x'), QStringLiteral("\\uD800x")},
        {QStringLiteral("\U000E0001"), QStringLiteral("\\U000E0001")},
        // a file name whose byte E4 is no UTF-8, as FileName.h keeps it
        {fileNameFromBytes("/daten/b\xe4r.ksf"), QStringLiteral("/daten/b\\xE4r.ksf")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText(c.text), c.shown) << c.shown.toStdString();
    }
}

TEST(ShownText, ALongTextIsCutAfterSixtyShownCharactersNeverInsideOneCharacter) {
    const QString sixty(shownTextLength, QLatin1Char('7'));
    EXPECT_EQ(shownText(sixty), sixty) << "a text that fits stands whole";
    EXPECT_EQ(shownText(sixty + QLatin1Char('7')), sixty + QChar(0x2026));

    // At the cut, an escape or a pair of UTF-16 units goes whole or not at all.
    const QString beforeNul(58, QLatin1Char('a'));
    EXPECT_EQ(shownText(beforeNul + QChar(0) + QLatin1Char('b')), beforeNul + QChar(0x2026));
    const QString beforePlug(59, QLatin1Char('a'));
    EXPECT_EQ(shownText(beforePlug + QStringLiteral("\U0001F50Cb")), beforePlug + QChar(0x2026));

    const QString caption = QString(5000, QLatin1Char('c')) + QChar(0);
    EXPECT_EQ(shownText(caption, wholeText), caption.left(5000) + "\\x00") << "no cut";
}

TEST(ShownText, ALongNameKeepsItsStartAndItsOwnName) {
    const QString folder = QStringLiteral("/home/technik/") + QString(300, QLatin1Char('d'));
    const QString path = folder + QStringLiteral("/zeko_v2_17.h86");
    const QString shown = shownName(path);
    EXPECT_EQ(shown.size(), shownNameLength);
    EXPECT_TRUE(shown.startsWith("/home/technik/ddd")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("ddd/zeko_v2_17.h86")) << shown.toStdString();
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);

    const QString usual = QStringLiteral("/home/technik/Projekte/Kunde Nord/Firmware/2024-03/"
                                         "zeko_v2_17.h86");
    EXPECT_EQ(shownName(usual), usual) << "an ordinary name is never cut";
    EXPECT_EQ(shownName(QStringLiteral("/tmp/a\nb.ksf")), "/tmp/a\\x0Ab.ksf");
}
