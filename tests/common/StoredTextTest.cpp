// Texts read from a settings file that a user may have edited by hand.
#include "StoredText.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavon;

TEST(StoredText, AHandWrittenCommaKeepsTheWholeText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Kestavon.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[BOOTSTRAP]\n"
               "SecondaryLoader=/daten/lader,neu.bin\n"
               "Quoted=\"/daten/a,b.bin\"\n"
               "Plain=/daten/lader.bin\n"
               "Empty=\n");
    // QSettings reads the file by its path, so the lines must be written out first.
    file.close();
    const QSettings store(path, QSettings::IniFormat);
    // An unquoted comma makes QSettings return a list, and the plain string conversion of a list
    // with two entries is empty. The text has to be joined again with its comma.
    const struct {
        const char* key;
        const char* text;
    } rows[] = {
        {"BOOTSTRAP/SecondaryLoader", "/daten/lader,neu.bin"}, // QSettings reads a list here
        {"BOOTSTRAP/Quoted", "/daten/a,b.bin"},
        {"BOOTSTRAP/Plain", "/daten/lader.bin"},
        {"BOOTSTRAP/Empty", ""},
        {"BOOTSTRAP/Missing", "fallback"},
    };
    for (const auto& row : rows) {
        // The fallback is for a missing key. A key that is present with no value gives the empty
        // text, as the row "Empty" shows.
        EXPECT_EQ(storedText(store, row.key, QStringLiteral("fallback")), row.text) << row.key;
    }
}
