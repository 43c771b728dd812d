// The file-system file: headings, data lines, Hex4 and LineVal, and the worked example of a
// board with four records byte for byte.
#include "FileSystemFile.h"

#include "BoardRecords.h"
#include "KestavonError.h"
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace kestavon;
using kestavon::test::fourRecords;
using kestavon::test::record;

namespace {

TEST(RecordHeading, ShowsKindFactoryFlagAndDetails) {
    const struct {
        BoardRecord record;
        const char* heading;
    } cases[] = {
        {record({0x00AE, 525, 7875, 0, 640, 480}),
         "//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz"},
        {record({0x01AE, 525, 7875, 0, 640, 480}),
         "//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz"},
        {record({0x02AE, 625, 3906, 0, 720, 576}),
         "//(FBAS 1) MODUS DATEN 720x576   15.624 kHz  24.9984 Hz"},
        {record({0x03AE, 1, 250, 0, 1, 2}), "//(FBAS 2) MODUS DATEN 1x2   1 kHz  1000 Hz"},
        {record({0x04BE, 1, 250}), "//Factory:(Y/C) MODUS DATEN 0x0   1 kHz  1000 Hz"},
        {record({0x05AE, 1, 250}), "//(AV) MODUS DATEN 0x0   1 kHz  1000 Hz"},
        {record({0x06AE, 1, 250}), "//(SDI) MODUS DATEN 0x0   1 kHz  1000 Hz"},
        {record({0x07AE, 1, 250}), "//(DVI) MODUS DATEN 0x0   1 kHz  1000 Hz"},
        {record({0x09AE, 1, 250}), "//MODUS DATEN 0x0   1 kHz  1000 Hz"},
        {record({0x09BE, 1, 250}), "//Factory:MODUS DATEN 0x0   1 kHz  1000 Hz"},
        // No lines per frame: the frame frequency is the line frequency.
        {record({0x00AE, 0, 7875, 0, 640, 480}),
         "//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  31500 Hz"},
        // Fractions below 1 lose the zero before the point; 15 significant digits.
        {record({0x00AE, 3, 100, 0, 0, 0}),
         "//(VGA 1/2) MODUS DATEN 0x0   .4 kHz  133.333333333333 Hz"},
        // A frame frequency that needs an exponent.
        {record({0x00AE, 65535, 1}),
         "//(VGA 1/2) MODUS DATEN 0x0   .004 kHz  6.10360875867857E-05 Hz"},
        {record({0x11AF, 800}), "//VIDEO MODUS DATEN ANALOG 1000"},
        {record({0xF2AF}), "//VIDEO MODUS DATEN SDI F000"},
        {record({0x03BF}), "//Factory:VIDEO MODUS DATEN 0000"},
        {record({0x00AD}), "//GLOBALEINSTELLUNGEN"},
        {record({0x00BD, 1}), "//Factory:GLOBALEINSTELLUNGEN"},
        {record({0x12AC}), "//DISPLAYEINSTELLUNGEN"},
        {record({0x00B9}), "//Factory:USERCOLORTEMP"},
        {record({0x03A8}), "//INPUTEINSTELLUNGEN 0300"},
        {record({0xFFB7}), "//Factory:INPUTEINSTELLUNGEN FF00"},
        {record({0x0012}), "//Factory:INTERNAL DATA"},
        {record({0xFFFF}), "//Factory:INTERNAL DATA"},
        {record({0x00AB}), "//INTERNAL DATA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordHeading(c.record), QString::fromLatin1(c.heading))
            << "key " << Hex4(c.record[0]).toStdString();
    }
}

// Sets the C library's numbers to German (a decimal comma), as a German desktop does for the
// program, and back to "C" at the end. Where the system has no German locale, one is made
// for the test's run (Windows has every locale, under its own kind of name).
class GermanNumbers {
public:
    GermanNumbers() {
#ifdef Q_OS_WIN
        std::setlocale(LC_NUMERIC, "German_Germany.1252");
#else
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
            return;
        }
        const QString made = folder_.filePath(QStringLiteral("de_DE.UTF-8"));
        QProcess::execute(QStringLiteral("localedef"),
                          {"-i", "de_DE", "-f", "UTF-8", made}); // warnings exit 1 too
        qputenv("LOCPATH", QFile::encodeName(folder_.path()));
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
#endif
    }
    ~GermanNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
    }
    bool active() const {
        char text[8];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return QByteArray(text) == "1,5";
    }

private:
    QTemporaryDir folder_;
};

TEST(RecordHeading, KeepsThePointOfItsFrequenciesUnderAGermanLocale) {
    const GermanNumbers german;
    if (!german.active()) {
        GTEST_SKIP() << "no German locale here, and localedef could not make one";
    }
    EXPECT_EQ(recordHeading(record({0x02AE, 625, 3906, 0, 720, 576})),
              QStringLiteral("//(FBAS 1) MODUS DATEN 720x576   15.624 kHz  24.9984 Hz"));
}

TEST(Hex4, FourUpperCaseDigitsAtLeast) {
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(0xAE), "00AE");
    EXPECT_EQ(Hex4(0xFFFF), "FFFF");
    EXPECT_EQ(Hex4(0x12345), "12345");
    EXPECT_EQ(Hex4(-1), "FFFFFFFF");
}

TEST(LineVal, ReadsTheFieldOfAWordNumber) {
    const struct {
        const char* line;
        int16_t valueNr;
        int32_t expected;
    } cases[] = {
        {":00ae", 1, 0xAE},
        {":00ae", 2, 0},
        {":00AE FFFF 1EC3 ", 2, 65535},
        {":00AE FFFF 1EC3 ", 3, 0x1EC3},
        {":00AE FFFF 1EC3", 4, 0}, // the line ends before the field
        {":00AE 12", 2, 0x12},     // a short field
        {":00AE  1 2", 2, 0x12},   // blanks among the digits
        {":00AE \t7", 2, 7},       // a tab
        {":00AE 1G23", 2, 1},      // reading stops at the first other character
        {":00AE G123", 2, 0},      // no digit
        {":00AE 0001", 0, 0},      // no field before the line
        {"x00AE", 1, 0xAE},        // the colon is not looked at
        {":12345678", 1, 0x1234},  // four characters only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineVal(QString::fromLatin1(c.line), c.valueNr), c.expected)
            << c.line << " word " << c.valueNr;
    }
}

TEST(DataLine, ThirtyTwoFieldsIn161CharactersAndBackAgain) {
    BoardRecord r{};
    for (size_t i = 0; i < r.size(); ++i) {
        r[i] = static_cast<uint16_t>(0x1111 * (i % 16) + i);
    }
    const QString line = dataLine(r);
    ASSERT_EQ(line.size(), 161);
    EXPECT_TRUE(line.startsWith(":0000 1112 ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" "));
    // Word k in characters 5k - 3 to 5k, counted from 1.
    EXPECT_EQ(line.mid(5 * 32 - 4, 4), Hex4(r[31]));
    EXPECT_EQ(recordFromDataLine(line), r);
    // Fields that are missing read as 0.
    EXPECT_EQ(recordFromDataLine(":00BD 0001"), record({0x00BD, 1}));
}

QByteArray exampleFile() {
    const QByteArray zeros = QByteArray("0000 ").repeated(24);
    return "//(VGA 1/2) MODUS DATEN 640x480   31.5 kHz  60 Hz\r\n"
           ":00AE 020D 1EC3 0000 0280 01E0 0000 0000 " +
           zeros +
           "\r\n"
           "\r\n"
           "//Factory:GLOBALEINSTELLUNGEN\r\n"
           ":00BD 0001 0000 0000 0000 0000 0000 0000 " +
           zeros +
           "\r\n"
           "\r\n"
           "//INPUTEINSTELLUNGEN 0300\r\n"
           ":03A8 0000 0000 0000 0000 0000 0000 0000 " +
           zeros +
           "\r\n"
           "\r\n"
           "//VIDEO MODUS DATEN ANALOG 1000\r\n"
           ":11AF 0320 0000 0000 0000 0000 0000 0000 " +
           zeros +
           "\r\n"
           "\r\n";
}

TEST(RecordLines, WorkedExampleByteForByte) {
    QByteArray file;
    for (const BoardRecord& r : fourRecords()) {
        file += recordLines(r);
    }
    EXPECT_EQ(file, exampleFile());
    EXPECT_EQ(file.count("\r\n"), 12);
}

TEST(ReadRecordFile, TakesEveryDataLineAndPassesOverTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.ksf");
    // Lower case, tabs between the words and short lines are read as they stand.
    test::writeFile(path,
                    exampleFile() + "a line of its own\r\n:00ad 0002\r\n:03a8\t0001\r\n:\r\n");
    std::vector<BoardRecord> expected = fourRecords();
    expected.push_back(record({0x00AD, 2}));
    expected.push_back(record({0x03A8, 1}));
    expected.push_back(record({}));
    EXPECT_EQ(readRecordFile(path), expected);
    EXPECT_THROW(readRecordFile(dir.filePath("missing.ksf")), KestavonError);
}

// A firmware file chosen by mistake: its lines begin with ":" too, but hold no words apart.
TEST(ReadRecordFile, ALineWithoutBlanksBetweenItsWordsIsNoRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("firmware.h86");
    test::writeFile(path, "//a heading\r\n:00AE 0001\r\n:100000003CA33472D7FBE17A01293893\r\n");
    try {
        readRecordFile(path);
        ADD_FAILURE() << "read an Intel-HEX line as a record";
    } catch (const KestavonError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Die Datei \"%1\" ist keine File-System-Datei: in Zeile 3 steht "
                                 "an Stelle 6 \"0\", wo ein Leerzeichen die Wörter trennt.")
                      .arg(path));
    }
}

// A control character is a character of the line, not its end: a NUL inside a word would
// give the board that word cut short and 0 for every word after it.
TEST(ReadRecordFile, ADataLineWithAControlCharacterIsRefusedByLineAndPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.ksf");
    const QByteArray rest = " 1EC3 0000 0280 01E0\r\n";
    const struct {
        const char* what;
        QByteArray line;
        const char* fault;
    } cases[] = {
        {"a NUL in word 2", QByteArray(":00AE 02") + '\0' + "D" + rest,
         "in Zeile 2 steht an Stelle 9 das Steuerzeichen \\x00"},
        {"a NUL between two words", QByteArray(":00AE") + '\0' + "020D" + rest,
         "in Zeile 2 steht an Stelle 6 das Steuerzeichen \\x00"},
        {"after blanks before the line", QByteArray("  :00AE 020D\x1b") + rest,
         "in Zeile 2 steht an Stelle 13 das Steuerzeichen \\x1B"},
        {"a form feed at the end", QByteArray(":00AE 020D") + rest.chopped(2) + "\f\r\n",
         "in Zeile 2 steht an Stelle 31 das Steuerzeichen \\x0C"},
        {"a control character of Latin-1", QByteArray(":00AE 020D \x85") + rest,
         "in Zeile 2 steht an Stelle 12 das Steuerzeichen \\x85"},
    };
    for (const auto& c : cases) {
        test::writeFile(path, "//(VGA 1/2) MODUS DATEN\r\n" + c.line);
        try {
            readRecordFile(path);
            ADD_FAILURE() << c.what << ": read as a record";
        } catch (const KestavonError& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("Die Datei \"%1\" ist keine File-System-Datei: %2; eine "
                                     "Datenzeile hält nur Wörter und Leerzeichen.")
                          .arg(path, QLatin1String(c.fault)))
                << c.what;
        }
    }
}

} // namespace
