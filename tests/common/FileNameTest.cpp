// File names as bytes: every name comes back as the bytes it came from, and people read the
// bytes that are no UTF-8 as \xE4.
#include "FileName.h"

#include "KestavonError.h"

#include <gtest/gtest.h>

using namespace kestavon;

TEST(FileName, EveryNameComesBackByteForByte) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool plain;           // Qt's file classes may be given the text
        const char* readable; // UTF-8
    } cases[] = {
        {"ascii", "/daten/records.ksf", true, "/daten/records.ksf"},
        {"utf8", "/daten/b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x98\x80.ksf", true,
         "/daten/b\xc3\xa4r \xe2\x82\xac \xf0\x9f\x98\x80.ksf"},
        {"latin1", "b\xe4r.ksf", false, "b\\xE4r.ksf"},
        {"latin1_at_both_ends", "\xe4\xff", false, "\\xE4\\xFF"},
        {"cut_short", "ab\xc3", false, "ab\\xC3"},
        {"lead_before_ascii", "\xc3x", false, "\\xC3x"},
        {"stray_continuation", "\x80\xbf", false, "\\x80\\xBF"},
        {"overlong_slash", "\xc0\xaf", false, "\\xC0\\xAF"},
        {"encoded_surrogate", "\xed\xa0\x80", false, "\\xED\\xA0\\x80"},
        {"beyond_unicode", "\xf4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},
        {"no_lead_byte", "\xf8\xfe", false, "\\xF8\\xFE"},
        // U+10080 is the pair D800 DC80, whose low half looks like a kept 0x80.
        {"pair_ending_like_a_byte", "\xf0\x90\x82\x80", true, "\xf0\x90\x82\x80"},
        {"pair_then_byte", "\xf0\x90\x82\x80\x80", false, "\xf0\x90\x82\x80\\x80"},
    };
    for (const auto& c : cases) {
        const QString name = fileNameFromBytes(c.bytes);
        EXPECT_EQ(fileNameBytes(name), c.bytes) << c.name;
        EXPECT_EQ(isPlainFileName(name), c.plain) << c.name;
        EXPECT_EQ(readableText(name), QString::fromUtf8(c.readable)) << c.name;
        if (c.plain) {
            EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.name << ": as Qt reads it";
        }
    }
    // A name typed or chosen in a dialog is text: its UTF-8 is its bytes.
    EXPECT_EQ(fileNameBytes(QStringLiteral("b\u00e4r.ksf")), "b\xc3\xa4r.ksf");
}

TEST(FileName, AFailureShowsTheBytesReadably) {
    const KestavonError e(QStringLiteral("Die Datei \"%1\" gibt es nicht.")
                              .arg(fileNameFromBytes("/daten/b\xe4r.ksf")));
    EXPECT_EQ(e.description(), QStringLiteral("Die Datei \"/daten/b\\xE4r.ksf\" gibt es nicht."));
    EXPECT_STREQ(e.what(), "Die Datei \"/daten/b\\xE4r.ksf\" gibt es nicht.");
}
