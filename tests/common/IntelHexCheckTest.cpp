// The whole-file Intel-HEX check that runs before a firmware file reaches any board.
#include "IntelHexCheck.h"

#include "IntelHex.h"
#include "KestavonError.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

namespace {

// Three data bytes for address 0030. The checksum makes all bytes add up to 0 modulo 256:
// 03+00+30+00+02+33+7A is E2, and E2+1E is 100. Several cases below change one part of this line.
const QByteArray data1 = ":0300300002337A1E\r\n";
const QByteArray end = ":00000001FF\r\n";

// The fault text after the file name, or "" when the file passes.
QString fault(const QByteArray& content, EndRecord end = EndRecord::Exact) {
    // The folder is static, so all calls share it and it lasts until the program ends. The path
    // stays the same too: each call writes its own content to f.h86 before the check reads it.
    static QTemporaryDir dir;
    const QString path = dir.filePath("f.h86");
    test::writeFile(path, content);
    try {
        openIntelHexFile(path, end);
        return {};
    } catch (const KestavonError& e) {
        const QString prefix =
            QStringLiteral("Die Datei \"%1\" ist keine gültige Intel-HEX-Datei: ").arg(path);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(e.description().startsWith(prefix)) << e.description().toStdString();
        const QString suffix = QStringLiteral(". Es wurde nichts gesendet.");
        EXPECT_TRUE(e.description().endsWith(suffix));
        // Cuts the fixed frame off by its length: "...-Datei: sie ist leer. Es wurde nichts
        // gesendet." leaves "sie ist leer". The full stop belongs to the suffix, so the expected
        // texts have none.
        return e.description().mid(prefix.size()).chopped(suffix.size());
    }
}

} // namespace

TEST(IntelHex, ChecksTheWholeFileBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        QByteArray content;
        QString fault;
        EndRecord end = EndRecord::Exact; // the update's check; AnyCase: the bootstrap's
    };
    // The length case has a valid checksum (04+30+02+33+7A is E3, and 1D makes 100), so only its
    // length is wrong. In the comma case the item ends at the comma: the 02 before it stands where
    // the checksum belongs, which leaves 0 data bytes. The NUL case is joined from a QByteArray
    // because a plain literal would be taken to end at the NUL.
    const Case cases[] = {
        {"data and end record", data1 + end, ""},
        {"lower case, LF line ends, blank lines, trailing blanks",
         ":0300300002337a1e  \n\n:020000040001F9\n:00000001FF", ""},
        {"records after the end record", data1 + end + data1 + end, ""},
        {"every record type up to 05", data1 + ":0400000500000000F7\r\n" + end, ""},
        {"empty file", "", "sie ist leer"},
        {"no end record", data1, "der Endsatz \":00000001FF\" fehlt"},
        {"end record first", end + data1, "Zeile 1: vor dem Endsatz steht kein Datensatz"},
        {"text file", "Hallo Welt\r\n" + end, "Zeile 1: sie beginnt nicht mit \":\""},
        {"file of NUL bytes", QByteArray(300, '\0'), "Zeile 1: sie beginnt nicht mit \":\""},
        {"wrong checksum", ":0300300002337A1F\r\n" + end, "Zeile 1: die Prüfsumme stimmt nicht"},
        {"length that does not fit", data1 + ":0400300002337A1D\r\n" + end,
         "Zeile 2: die Längenangabe 4 passt nicht zu den 3 Datenbytes der Zeile"},
        {"odd number of digits", ":0300300002337A1E0\r\n" + end,
         "Zeile 1: die Zahl der Hexadezimalziffern ist ungerade"},
        {"no hex digit", ":03003000G2337A1E\r\n" + end,
         "Zeile 1: \"G\" ist keine Hexadezimalziffer"},
        {"NUL inside a record", QByteArray(":03003000") + '\0' + "2337A1E\r\n" + end,
         "Zeile 1: \"\\x00\" ist keine Hexadezimalziffer"},
        {"unknown record type", ":00000006FA\r\n" + end, "Zeile 1: die Satzart 06 gibt es nicht"},
        {"too short", ":0000\r\n" + end, "Zeile 1: sie ist zu kurz für einen Datensatz"},
        {"end record in lower case", data1 + ":00000001ff\r\n",
         "Zeile 2: der Endsatz muss genau \":00000001FF\" lauten"},
        {"a blank after the end record", data1 + ":00000001FF \r\n",
         "Zeile 2: der Endsatz muss genau \":00000001FF\" lauten; diese Zeile endet mit einem "
         "Leerzeichen"},
        {"a tab after the end record", data1 + ":00000001FF\t\r\n",
         "Zeile 2: der Endsatz muss genau \":00000001FF\" lauten; diese Zeile endet mit einem "
         "Tabulator"},
        {"bootstrap: end record in lower case, a blank after it", data1 + ":00000001ff \r\n", "",
         EndRecord::AnyCase},
        {"bootstrap: an end record with an address", data1 + ":00010001FE\r\n",
         "Zeile 2: der Endsatz muss \":00000001FF\" lauten", EndRecord::AnyCase},
        {"DOS end-of-file mark after the end record", data1 + end + "\x1a", ""},
        {"DOS end-of-file mark on a line of its own, bootstrap", data1 + end + "\x1a\r\n", "",
         EndRecord::AnyCase},
        {"DOS end-of-file mark before the end record", data1 + "\x1a\r\n" + end,
         "Zeile 2: sie beginnt nicht mit \":\""},
        {"comma splits a record", ":0300300002,337A1E\r\n" + end,
         "Zeile 1: die Längenangabe 3 passt nicht zu den 0 Datenbytes der Zeile"},
    };
    // Compared as std::string so that a failed case prints readable text, with its name after it.
    for (const Case& c : cases) {
        EXPECT_EQ(fault(c.content, c.end).toStdString(), c.fault.toStdString()) << c.what;
    }
}

// The 11 are the colon and the digits of length, address, type and checksum (1+2+4+2+2). Whole
// records thus have an odd length: 121 data bytes give 253 characters and 122 give 255, so none
// hits the limit of 254 exactly.
TEST(IntelHex, TheLongestRecordIs253Characters) {
    // A data record of n bytes has 11 + 2n characters.
    const auto record = [](int n) {
        return test::intelHexRecord(0x00, 0, std::vector<uint8_t>(static_cast<size_t>(n), 0x01));
    };
    EXPECT_EQ(fault(record(121) + end), "");
    // Blanks after it are not sent, so they do not count.
    EXPECT_EQ(fault(record(121).replace("\r\n", "  \r\n") + end), "");
    EXPECT_EQ(fault(record(122) + end), "Zeile 1: sie ist mit 255 Zeichen zu lang (höchstens 254)");
}
